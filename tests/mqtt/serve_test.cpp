// lir2-cli serve end to end: the built program against Debian's mosquitto on a local port and
// lir2-sim on pseudo-terminals, heard by a plain libmosquitto subscriber.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <signal.h>

#include "common/mqtt_broker.h"
#include "common/signal_process.h"
#include "common/sim_process.h"

namespace {

// Generous: guards against hanging, never a measure of speed.
constexpr int kPatienceMs = 40000;

struct Proc {
  QProcess proc;
  explicit Proc(const QString& program, const QStringList& args) {
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(program, args);
    proc.waitForStarted();
  }
  ~Proc() {
    signalProcess(proc, SIGCONT);
    proc.kill();
    proc.waitForFinished();
  }
  void signal(int sig) { signalProcess(proc, sig); }
  // The exit status, or -1 when it did not end in time.
  int status() {
    const bool ended = proc.waitForFinished(kPatienceMs);
    return ended && proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
  }
  QString output() { return QString::fromUtf8(proc.readAll()); }
};

// lir2-sim on a pseudo-terminal; the first line it prints is the terminal's path.
struct Sim : Proc {
  QString path;
  explicit Sim(const QStringList& args) : Proc(SimProcess::program(), args) {
    QDeadlineTimer deadline(5000);
    while (!proc.canReadLine() && !deadline.hasExpired()) proc.waitForReadyRead(50);
    path = QString::fromLocal8Bit(proc.readLine()).trimmed();
  }
};

struct Serve : Proc {
  explicit Serve(const QStringList& args) : Proc(LIR2_CLI_BUILT, QStringList{"serve"} + args) {}
};

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject json(const QByteArray& payload) {
  return QJsonDocument::fromJson(payload).object();
}

// The retained discovery configs heard so far, by topic (removals left out).
QMap<QString, QJsonObject> discovery(const MqttListener& l) {
  QMap<QString, QJsonObject> out;
  for (const auto& m : l.messages())
    if (m.topic.startsWith("homeassistant/") && m.topic.endsWith("/config")) {
      if (m.payload.isEmpty())
        out.remove(m.topic);
      else
        out.insert(m.topic, json(m.payload));
    }
  return out;
}

// The device ids that publish state.
QStringList stateIds(const MqttListener& l) {
  static const QRegularExpression state("^lir2/([^/]+)/state$");
  QStringList ids;
  for (const auto& m : l.messages())
    if (const auto match = state.match(m.topic);
        match.hasMatch() && !ids.contains(match.captured(1)))
      ids << match.captured(1);
  return ids;
}

#define REQUIRE_BROKER()               \
  if (MqttBroker::program().isEmpty()) \
  GTEST_SKIP() << "Debian's mosquitto broker is not installed (apt-get install mosquitto)"

// One device: its discovery as one Home Assistant device with every entity's class and unit,
// values that follow the device, an alarm told once, the port lock, and the last will.
TEST(Serve, PublishesTheDeviceForHomeAssistant) {
  REQUIRE_BROKER();
  MqttBroker broker;
  ASSERT_TRUE(broker.start());
  MqttListener sub(broker.port(), "#");
  Sim sim({"--profile", "gen9", "--no-drift", "--ram", "0=3", "--ram", "34=128", "--ram", "39=120",
           "--ram", "8=6", "--ram", "46=75", "--alarm", "protection:1"});
  Serve serve({"--port", sim.path, "--mqtt", broker.url(), "--min-interval", "0"});

  ASSERT_TRUE(sub.waitFor([&] { return !stateIds(sub).isEmpty(); }, kPatienceMs))
      << serve.output().toStdString();
  const QString base = "lir2/" + stateIds(sub).first();
  ASSERT_TRUE(sub.waitFor(
      [&] {
        const QJsonObject s = json(sub.last(base + "/state"));
        return s["output_voltage"].toInt() == 220 && s["alarms"].toArray().contains("protection_1");
      },
      kPatienceMs));
  const QJsonObject state = json(sub.last(base + "/state"));
  EXPECT_EQ(state["mains_voltage"].toInt(), 228);
  EXPECT_EQ(state["battery_current"].toInt(), 12);
  EXPECT_EQ(state["temperature_ambient"].toInt(), 25);
  EXPECT_EQ(state["mode"].toString(), "Включен, Пропускаем сеть");
  EXPECT_EQ(sub.last(base + "/availability"), "online");

  const auto configs = discovery(sub);
  QSet<QString> devices, uniqueIds;
  QMap<QString, QJsonObject> byKey;
  for (const auto& [topic, c] : configs.asKeyValueRange()) {
    devices << c["device"].toObject()["identifiers"].toArray()[0].toString();
    uniqueIds << c["unique_id"].toString();
    byKey.insert(topic.section('/', 3, 3), c);
    EXPECT_EQ(c["availability_mode"].toString(), "all") << topic.toStdString();
  }
  EXPECT_EQ(devices.size(), 1);
  EXPECT_EQ(uniqueIds.size(), configs.size());
  const QJsonObject device = configs.first()["device"].toObject();
  EXPECT_TRUE(device["sw_version"].toString().startsWith("Ver "))
      << device["sw_version"].toString().toStdString();
  EXPECT_TRUE(device["model"].toString().contains("кВт"));
  const struct {
    const char* key;
    const char* component;
    const char* deviceClass;
    const char* unit;
  } entities[] = {
      {"battery_voltage", "sensor", "voltage", "V"},
      {"battery_current", "sensor", "current", "A"},
      {"mains_voltage", "sensor", "voltage", "V"},
      {"mains_current", "sensor", "current", "A"},
      {"output_voltage", "sensor", "voltage", "V"},
      {"power", "sensor", "power", "kW"},
      {"temperature_ambient", "sensor", "temperature", "°C"},
      {"temperature_transistors", "sensor", "temperature", "°C"},
      {"frequency", "sensor", "frequency", "Hz"},
      {"seconds_to_charge", "sensor", "duration", "s"},
      {"mode", "sensor", "", ""},
      {"charge", "sensor", "", ""},
      {"alarm_protection_1", "binary_sensor", "problem", ""},
      {"alarm_system_7", "binary_sensor", "problem", ""},
      {"alarm", "event", "", ""},
      {"board", "sensor", "", ""},
  };
  for (const auto& e : entities) {
    SCOPED_TRACE(e.key);
    ASSERT_TRUE(byKey.contains(e.key));
    const QJsonObject c = byKey.value(e.key);
    EXPECT_TRUE(configs.key(c).contains(QString("/%1/").arg(e.component)));
    EXPECT_EQ(c["device_class"].toString(), e.deviceClass);
    EXPECT_EQ(c["unit_of_measurement"].toString(), QString::fromUtf8(e.unit));
    EXPECT_EQ(c["state_class"].toString(), QString(e.unit).isEmpty() ? "" : "measurement");
  }
  EXPECT_EQ(byKey.value("alarm_protection_1")["name"].toString(),
            "Напряжение Аккумулятора выше допустимого");
  EXPECT_EQ(byKey.value("alarm")["event_types"].toArray().size(), 32);
  EXPECT_FALSE(byKey.contains("lir")) << "no switches without --allow-commands";

  // The alarm stands for many passes: its event came once.
  QThread::sleep(5);
  const auto events = sub.on(base + "/alarm");
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(json(events[0].payload)["event_type"].toString(), "protection_1");

  // A second serve on the same port: the lock refuses it and names the holder.
  Serve second({"--port", sim.path, "--mqtt", broker.url()});
  EXPECT_EQ(second.status(), 69);
  const QString said = second.output();
  EXPECT_TRUE(said.contains("занят") && said.contains("lir2-cli")) << said.toStdString();

  // Killed without a goodbye: the broker's last will says serve is offline.
  const QString status =
      byKey.value("board")["availability"].toArray()[0].toObject()["topic"].toString();
  EXPECT_EQ(sub.last(status), "online");
  serve.signal(SIGKILL);
  EXPECT_TRUE(sub.waitForPayload(status, "offline", kPatienceMs));
}

// What the dashboard may change: nothing without permission (and nothing reaches the device),
// commands with --allow-commands, only the allowed EEPROM cells within their field rules.
TEST(Serve, WritesOnlyWhatIsAllowed) {
  REQUIRE_BROKER();
  MqttBroker broker;
  ASSERT_TRUE(broker.start());
  QTemporaryDir dir;
  // The device's EEPROM as nobody changed it.
  const QStringList simArgs = {"--profile", "gen9", "--no-drift"};
  {
    Sim untouched(simArgs + QStringList{"--dump-eeprom", dir.filePath("untouched.hex")});
    untouched.signal(SIGTERM);
    ASSERT_EQ(untouched.status(), 0);
  }
  const QByteArray untouched = readAll(dir.filePath("untouched.hex"));
  ASSERT_FALSE(untouched.isEmpty());

  const struct {
    const char* name;
    const char* config;
    bool commands;  // --allow-commands
    QList<std::tuple<const char*, const char*, const char*, const char*>>
        asks;                 // topic, payload, result, says
    QMap<int, quint8> cells;  // cells written; the rest of the EEPROM stays as it was
  } cases[] = {
      {"nothing allowed",
       "name = d\n",
       false,
       {{"command", "lir_off", "refused", "--allow-commands"},
        {"eeprom/64/set", "1.2", "refused", "allow_eeprom"},
        {"eeprom/23/set", "20", "refused", "allow_eeprom"}},
       {}},
      {"allowed",
       "name = d\nallow_eeprom = 23\n",
       true,
       {{"command", "lir_off", "ok", "Нет ошибок"},
        {"command", "init_eeprom", "refused", "Инициализация"},
        {"eeprom/23/set", "300", "refused", "от 0 до 255"},
        {"eeprom/64/set", "1.2", "refused", "allow_eeprom"},
        {"eeprom/23/set", "20", "ok", "Нет ошибок"}},
       {{23, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dump = dir.filePath(QString(c.name) + ".hex");
    Sim sim(simArgs + QStringList{"--dump-eeprom", dump});
    QFile conf(dir.filePath("serve.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(QString("mqtt = %1\n[device]\nport = %2\n%3")
                   .arg(broker.url(), sim.path, c.config)
                   .toUtf8());
    conf.close();
    MqttListener sub(broker.port(), "lir2/d/#");
    // A command the broker kept from before is never carried out: it would run at every start.
    sub.publish("lir2/d/command", "lir_off", true);
    ASSERT_TRUE(sub.waitFor([&] { return !sub.on("lir2/d/command").isEmpty(); }, kPatienceMs));
    Serve serve(QStringList{"--config", conf.fileName()} +
                (c.commands ? QStringList{"--allow-commands"} : QStringList()));
    ASSERT_TRUE(sub.waitForPayload("lir2/d/availability", "online", kPatienceMs))
        << serve.output().toStdString();
    int answered = 0;
    for (const auto& [topic, payload, result, says] : c.asks) {
      SCOPED_TRACE(QString("%1 %2").arg(topic, payload).toStdString());
      sub.publish(QString("lir2/d/") + topic, payload);
      ASSERT_TRUE(
          sub.waitFor([&] { return sub.on("lir2/d/result").size() > answered; }, kPatienceMs));
      const QJsonObject r = json(sub.on("lir2/d/result")[answered++].payload);
      EXPECT_EQ(r["result"].toString(), result);
      EXPECT_TRUE(r["message"].toString().contains(QString::fromUtf8(says)))
          << r["message"].toString().toStdString();
    }
    EXPECT_EQ(sub.on("lir2/d/result").size(), answered) << "an answer to nothing asked";
    if (c.commands) {
      EXPECT_TRUE(sub.waitFor([&] { return json(sub.last("lir2/d/state"))["lir_on"] == "OFF"; },
                              kPatienceMs));
    }
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.status(), 0);
    EXPECT_TRUE(sub.waitForPayload("lir2/d/availability", "offline", kPatienceMs));
    sim.signal(SIGTERM);
    ASSERT_EQ(sim.status(), 0);
    const QByteArray after = readAll(dump);
    // The sim's dump is the EEPROM's 1024 bytes: only the written cells differ.
    QByteArray expected = untouched;
    for (const auto& [cell, value] : c.cells.asKeyValueRange()) expected[cell] = char(value);
    EXPECT_EQ(after.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
  }
}

// Two devices in one serve, each its own Home Assistant device; one falls silent and comes back
// while the other goes on; the broker restarts; SIGTERM says goodbye.
TEST(Serve, KeepsGoingThroughSilenceAndABrokerRestart) {
  REQUIRE_BROKER();
  MqttBroker broker;
  ASSERT_TRUE(broker.start());
  QTemporaryDir dir;
  Sim garage({"--profile", "gen9"}), house({"--profile", "gen5"});
  QFile conf(dir.filePath("two.conf"));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write(QString("mqtt = %1\nmin_interval = 0\n[device]\nport = %2\nname = Гараж\n"
                     "[device]\nport = %3\nname = Дом\n")
                 .arg(broker.url(), garage.path, house.path)
                 .toUtf8());
  conf.close();
  auto sub = std::make_unique<MqttListener>(broker.port(), "#");
  Serve serve({"--config", conf.fileName()});
  for (const char* id : {"garazh", "dom"})
    ASSERT_TRUE(sub->waitForPayload(QString("lir2/%1/availability").arg(id), "online", kPatienceMs))
        << id << serve.output().toStdString();
  QSet<QString> devices;
  for (const QJsonObject& c : discovery(*sub)) devices << c["device"].toObject()["name"].toString();
  EXPECT_EQ(devices, (QSet<QString>{"Гараж", "Дом"}));

  house.signal(SIGSTOP);
  ASSERT_TRUE(sub->waitForPayload("lir2/dom/availability", "offline", kPatienceMs));
  const qint64 silentAt = sub->nowMs();
  EXPECT_TRUE(sub->waitFor([&] { return sub->on("lir2/garazh/state").last().atMs > silentAt; },
                           kPatienceMs));
  EXPECT_EQ(sub->last("lir2/garazh/availability"), "online");
  house.signal(SIGCONT);
  EXPECT_TRUE(sub->waitForPayload("lir2/dom/availability", "online", 2 * kPatienceMs));

  // The broker goes and comes back with nothing kept: serve tells it everything again.
  broker.stop();
  sub.reset();
  QThread::sleep(2);
  ASSERT_TRUE(broker.start());
  sub = std::make_unique<MqttListener>(broker.port(), "#");
  for (const char* id : {"garazh", "dom"})
    EXPECT_TRUE(sub->waitForPayload(QString("lir2/%1/availability").arg(id), "online", kPatienceMs))
        << id;
  EXPECT_TRUE(sub->waitFor([&] { return discovery(*sub).size() > 100; }, kPatienceMs));

  serve.signal(SIGTERM);
  EXPECT_EQ(serve.status(), 0);
  for (const char* id : {"garazh", "dom"})
    EXPECT_TRUE(
        sub->waitForPayload(QString("lir2/%1/availability").arg(id), "offline", kPatienceMs))
        << id;
  const QString status =
      discovery(*sub).first()["availability"].toArray()[0].toObject()["topic"].toString();
  EXPECT_EQ(sub->last(status), "offline");
}

// Set-ups serve cannot run with, refused before any port or broker is touched.
TEST(Serve, RefusesWhatItCannotRun) {
  QTemporaryDir dir;
  QFile bad(dir.filePath("bad.conf"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("mqtt = mqtt://127.0.0.1\nallow_eeprom = 2\n");
  bad.close();
  const struct {
    QStringList args;
    int status;
    const char* says;
  } cases[] = {
      {{"--port", "/dev/null"}, 2, "укажите брокер"},
      {{"--mqtt", "mqtt://me:secret@127.0.0.1", "--port", "/dev/null"},
       2,
       "видны в списке процессов"},
      {{"--mqtt", "mqtt://127.0.0.1"}, 2, "нет устройств"},
      {{"--config", dir.filePath("none.conf")}, 66, "не найден"},
      {{"--config", bad.fileName()}, 2, "bad.conf:2: ячейка 2"},
      {{"--mqtt", "mqtt://127.0.0.1", "--port", "/dev/null", "--port", "/dev/null"},
       2,
       "указан дважды"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Serve serve(c.args);
    EXPECT_EQ(serve.status(), c.status);
    const QString said = serve.output();
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
  }
}

}  // namespace
