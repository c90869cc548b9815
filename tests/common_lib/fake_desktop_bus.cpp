// A desktop's notification services on the session bus, as far as a tray icon meets them: a
// status-notifier watcher with a host registered (so Qt shows tray icons as status-notifier
// items) and a notification service (so Qt shows balloons as desktop notifications). It shows
// nothing; it reports on standard output, one line each:
//   ready                                              both services are on the bus
//   item <service>                                     a tray icon registered itself
//   notify <id> timeout=<ms> title='<t>' body='<b>'    a notification was asked for
//   close <id>                                         a notification was taken back
// and acts on lines from standard input:
//   click <id>     the user clicked notification <id> (its default action)
//   expire <id>    notification <id> expired
// It ends when standard input closes.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");

// Flushes after each line because standard output to a pipe is block-buffered: a program waiting
// for a line would otherwise not see it until the buffer filled.
void Report(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// One object on the bus: answers introspection, property reads and its methods.
class TObject : public QDBusVirtualObject {
public:
    explicit TObject(QString xml) : m_xml(std::move(xml)) {}

    QString introspect(const QString &) const override { return m_xml; }

    // Answers introspection and property calls here and passes every other interface to Call() by
    // method name alone. Each path sends a reply or an error and returns true, which tells QtDBus
    // that the message is dealt with.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == kIntrospectable) {
            // m_xml holds just the interface element, so the reply wraps it in the document type
            // and root node that a complete introspection document needs.
            connection.send(message.createReply(QStringLiteral(
                "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\"><node>%1</node>").arg(m_xml)));
            return true;
        }
        if (message.interface() == kProperties) {
            const QVariantList args = message.arguments();
            // Get carries the interface name in args[0] and the property name in args[1]; only the
            // latter is looked up. The value is wrapped in QDBusVariant because Get returns a
            // D-Bus variant: ProtocolVersion must go out as a variant holding the integer 0, not
            // as a bare integer. Anything but a matching Get or GetAll, such as Set, ends in the
            // error reply.
            if (message.member() == u"Get" && args.size() == 2 && m_properties.contains(args[1].toString()))
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_properties.value(args[1].toString())))));
            else if (message.member() == u"GetAll")
                connection.send(message.createReply(m_properties));
            else
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                         QStringLiteral("no such property")));
            return true;
        }
        QVariantList reply;
        if (!Call(message.member(), message.arguments(), reply)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     message.member()));
            return true;
        }
        // A method without results leaves the list empty, and the caller still gets a reply, so a
        // blocking call does not run into its timeout.
        connection.send(message.createReply(reply));
        return true;
    }

protected:
    // Carries out method `member` and appends its output arguments to `reply`. Returning false
    // makes handleMessage() answer with UnknownMethod and drop whatever is in `reply`.
    virtual bool Call(const QString &member, const QVariantList &args, QVariantList &reply) = 0;

    QString m_xml;
    // Property name to value. The type stored in the QVariant decides the D-Bus type sent, so it
    // has to agree with the type declared in m_xml (QStringList for "as", bool for "b", int for
    // "i").
    QVariantMap m_properties;
};

class TWatcher : public TObject {
public:
    TWatcher()
        : TObject(QStringLiteral(R"(
<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface>)"))
    {
        // A host is claimed from the start, since Qt looks for one before it uses status-notifier
        // items. These values stay as set here; a registration is reported but does not alter
        // them.
        m_properties = {{QStringLiteral("RegisteredStatusNotifierItems"), QStringList()},
                        {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                        {QStringLiteral("ProtocolVersion"), 0}};
    }

protected:
    bool Call(const QString &member, const QVariantList &args, QVariantList &) override
    {
        if (member == u"RegisterStatusNotifierItem") {
            Report(QStringLiteral("item ") + args.value(0).toString());
            return true;
        }
        // A host registration is accepted without a report line; any other name is an unknown
        // method.
        return member == u"RegisterStatusNotifierHost";
    }
};

class TNotifications : public TObject {
public:
    TNotifications()
        : TObject(QStringLiteral(R"(
<interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface>)"))
    {
    }

protected:
    bool Call(const QString &member, const QVariantList &args, QVariantList &reply) override
    {
        // The eight inputs follow the XML above: args[3] is the title, args[4] the body and
        // args[7] the timeout in milliseconds. A call with another number of arguments falls
        // through to the final false.
        if (member == u"Notify" && args.size() == 8) {
            // Incremented before use, so the first notification gets id 1 and 0 is not handed out
            // until the counter wraps.
            const uint id = ++m_lastId;
            // Title and body are filled in by one two-argument arg() call, which does not rescan
            // inserted text. With chained calls, a title such as "50%4" would have its "%4"
            // replaced by the body.
            Report(QStringLiteral("notify %1 timeout=%2 title='%3' body='%4'")
                       .arg(id).arg(args[7].toInt()).arg(args[3].toString(), args[4].toString()));
            reply << id;
            return true;
        }
        if (member == u"CloseNotification") {
            Report(QStringLiteral("close %1").arg(args.value(0).toUInt()));
            return true;
        }
        if (member == u"GetCapabilities") {
            // The list is appended as a single argument, matching the one "as" output in the XML.
            // Announcing "actions" tells clients that a click can be sent back to them.
            reply << QStringList({QStringLiteral("body"), QStringLiteral("actions")});
            return true;
        }
        if (member == u"GetServerInformation") {
            reply << QStringLiteral("kx fake desktop") << QStringLiteral("kx") << QStringLiteral("1") << QStringLiteral("1.2");
            return true;
        }
        return false;
    }

private:
    uint m_lastId = 0;
};

// "click <id>" and "expire <id>" as the signals a notification service sends.
void Act(const QString &line)
{
    // Repeated spaces are ignored, and a line without exactly two words does nothing. An id that
    // is not a number becomes 0, and the signal is still sent.
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.size() != 2)
        return;
    const uint id = words[1].toUInt();
    QDBusMessage signal;
    if (words[0] == u"click") {
        // The service name doubles as the interface name here: the arguments are object path,
        // interface and signal name.
        signal = QDBusMessage::createSignal(kNotifyPath, kNotifyService, QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
    } else if (words[0] == u"expire") {
        signal = QDBusMessage::createSignal(kNotifyPath, kNotifyService, QStringLiteral("NotificationClosed"));
        // Both arguments must be unsigned to match the "u" types of the signal; a plain 1 would be
        // sent as a signed integer.
        signal << id << 1u;  // 1: expired
    } else {
        return;
    }
    // This is the same shared connection on which main() registered the names, so receivers that
    // match on the service as sender accept the signal.
    QDBusConnection::sessionBus().send(signal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("no session bus\n", stderr);
        return 1;
    }
    TWatcher watcher;
    TNotifications notifications;
    // The objects go on the bus before the names, so a client that sees a name appear finds its
    // object already answering. The first failure skips the remaining steps.
    if (!bus.registerVirtualObject(kWatcherPath, &watcher) || !bus.registerVirtualObject(kNotifyPath, &notifications)
        || !bus.registerService(kWatcherService) || !bus.registerService(kNotifyService)) {
        std::fputs("cannot register the services\n", stderr);
        return 1;
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        // Takes at most 256 bytes per activation; if more is waiting, the notifier fires again.
        // Reading the descriptor directly keeps no hidden buffer in which a line could sit
        // unnoticed by the notifier.
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero means that standard input was closed, a negative value that reading failed; both
        // end the program, and an unfinished line in `pending` is dropped.
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        // Acts on each complete line and keeps the rest for the next read: "click 1\nexp" runs
        // "click 1", removes 8 bytes and leaves "exp". Decoding whole lines only also keeps a
        // UTF-8 character split between two reads intact.
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            Act(QString::fromUtf8(pending.left(end)).trimmed());
    });
    // Reported only once both names are held and input is watched, so a test may start its client
    // after reading this line.
    Report(QStringLiteral("ready"));
    return app.exec();
}
