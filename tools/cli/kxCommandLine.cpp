#include "kxCommandLine.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cstdio>

namespace kx::cli {

namespace {

constexpr qsizetype kLineWidth = 79;

void Write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Rows of "  syntax  description", the descriptions in one column and wrapped at word boundaries,
// as QCommandLineParser lays out its options.
QString LayOut(const QList<std::pair<QString, QString>> &rows)
{
    qsizetype column = 0;
    for (const auto &[syntax, description] : rows)
        column = std::max(column, syntax.size());
    column = std::min<qsizetype>(column + 4, kLineWidth / 2);
    QString text;
    for (const auto &[syntax, description] : rows) {
        QString line = QStringLiteral("  ") + syntax;
        if (line.size() + 2 > column) {
            text += line + QLatin1Char('\n');
            line.clear();
        }
        line = line.leftJustified(column);
        for (const QString &word : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (line.size() > column && line.size() + 1 + word.size() > kLineWidth) {
                text += line + QLatin1Char('\n');
                line = QString(column, QLatin1Char(' '));
            }
            if (line.size() > column)
                line += QLatin1Char(' ');
            line += word;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

// Words as lines of at most kLineWidth characters (a longer word stands on a line of its own),
// the lines after the first indented by `indent` blanks.
QString Fill(const QStringList &words, qsizetype indent = 0)
{
    const QString margin(indent, QLatin1Char(' '));
    QString wrapped;
    QString line;
    bool bare = true;  // the line holds no word yet
    for (const QString &word : words) {
        if (!bare && line.size() + 1 + word.size() > kLineWidth) {
            wrapped += line + QLatin1Char('\n');
            line = margin;
            bare = true;
        }
        line += (bare ? QString() : QStringLiteral(" ")) + word;
        bare = false;
    }
    return wrapped + line;
}

// Text as lines of at most kLineWidth characters, broken between words.
QString Wrap(const QString &text)
{
    return Fill(text.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// The usage line broken between its arguments, never inside brackets ("[/D5 ... /D13]" stays
// whole), and the continuation lines indented by `indent`.
QString WrapUsage(const QString &usage, qsizetype indent)
{
    QStringList words{QString()};
    int depth = 0;
    for (const QChar c : usage) {
        depth += c == QLatin1Char('[') ? 1 : c == QLatin1Char(']') ? -1 : 0;
        if (c == QLatin1Char(' ') && depth == 0)
            words << QString();
        else
            words.last() += c;
    }
    return Fill(words, indent);
}

} // namespace

TCommandLine::TCommandLine(const QString &program, const QString &description)
    : m_program(program),
      m_help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")),
      m_version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Displays the version."))
{
    m_parser.setApplicationDescription(Wrap(description));
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
}

void TCommandLine::AddSection(const QString &title, const QList<std::pair<QString, QString>> &rows)
{
    m_sections << title + QStringLiteral(":\n") + LayOut(rows);
}

void TCommandLine::AddNote(const QString &text)
{
    m_sections << Wrap(text) + QLatin1Char('\n');
}

QString TCommandLine::HelpText() const
{
    QString text = m_parser.helpText();
    // The parser names the program by the path it was started with (or a placeholder before the
    // application exists); the help names it as the user types it.
    const qsizetype end = text.indexOf(QLatin1String(" [options]"));
    if (text.startsWith(QLatin1String("Usage: ")) && end > 0) {
        text.replace(7, end - 7, m_program);
        // A long usage line goes on below the program's name.
        const qsizetype eol = text.indexOf(QLatin1Char('\n'));
        text.replace(0, eol, WrapUsage(text.left(eol), 7 + m_program.size() + 1));
    }
    for (const QString &section : m_sections)
        text += QLatin1Char('\n') + section;
    return text;
}

std::optional<int> TCommandLine::Parse(const QStringList &arguments)
{
    if (!m_parser.parse(arguments)) {
        // The parser's own help options are not used: --help also wins over an error after it.
        if (m_parser.isSet(m_help))
            return Help();
        return UsageError(m_parser.errorText());
    }
    if (m_parser.isSet(m_help))
        return Help();
    if (m_parser.isSet(m_version))
        return Version();
    return std::nullopt;
}

std::optional<int> TCommandLine::ParseEarly(int argc, char **argv)
{
    if (!m_parser.parse(Arguments(argc, argv)))
        return std::nullopt;
    if (m_parser.isSet(m_help))
        return Help();
    if (m_parser.isSet(m_version))
        return Version();
    return std::nullopt;
}

int TCommandLine::Help() const
{
    WriteOut(HelpText());
    return 0;
}

int TCommandLine::Version() const
{
    WriteOut(m_program + QLatin1Char(' ') + QStringLiteral(KX_VERSION) + QLatin1Char('\n'));
    return 0;
}

int TCommandLine::UsageError(const QString &problem) const
{
    WriteErr(m_program + QStringLiteral(": ") + problem + QStringLiteral("\n\n") + HelpText());
    return ExitUsage;
}

int TCommandLine::Failure(const QString &reason) const
{
    WriteErr(m_program + QStringLiteral(": ") + reason + QLatin1Char('\n'));
    return ExitFailure;
}

std::optional<int> TCommandLine::IntValue(const QString &name, int min, int max, QString &problem) const
{
    bool ok = false;
    const QString text = m_parser.value(name);
    const int value = text.toInt(&ok);
    if (ok && value >= min && value <= max)
        return value;
    problem = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"").arg(name).arg(min).arg(max).arg(text);
    return std::nullopt;
}

QList<std::pair<QString, QString>> TCommandLine::OrderedOptions() const
{
    // optionNames() lists every occurrence in order; values(name) the values of one option.
    QList<std::pair<QString, QString>> options;
    QHash<QString, qsizetype> used;
    for (const QString &name : m_parser.optionNames()) {
        const QStringList values = m_parser.values(name);
        const qsizetype index = used[name]++;
        options.append({name, index < values.size() ? values.at(index) : QString()});
    }
    return options;
}

QStringList Arguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void WriteOut(const QString &text)
{
    Write(stdout, text);
}

void WriteErr(const QString &text)
{
    Write(stderr, text);
}

} // namespace kx::cli
