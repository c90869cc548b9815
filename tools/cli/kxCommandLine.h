#pragma once
// The command line of the project's programs, so that every one of them looks and fails alike:
// options are read with QCommandLineParser; -h/--help prints the help and -v/--version the
// program's name and version on stdout (exit code 0); a usage error (an unknown option, a missing
// or bad value, an argument too many) prints "<program>: <problem>", a blank line and the help on
// stderr (exit code 2). Whatever else goes wrong is the program's to report: one line
// "<program>: <reason>" on stderr and exit code 1.

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kx::cli {

/// Exit code of a program that could not do what it was asked.
constexpr int ExitFailure = 1;
/// Exit code of a usage error.
constexpr int ExitUsage = 2;

/// One program's command line: its parser, its help text and its messages.
class TCommandLine {
public:
    /// `program` names the program in the usage line and in messages; `description` follows the
    /// usage line in the help. Adds -h/--help and -v/--version.
    TCommandLine(const QString &program, const QString &description);

    /// The parser, for the program's own options and positional arguments.
    QCommandLineParser &Parser() { return m_parser; }
    const QCommandLineParser &Parser() const { return m_parser; }
    /// The program's name as given to the constructor.
    QString Program() const { return m_program; }

    /// Adds a section after the options and arguments: a title line and rows of (syntax,
    /// description), laid out as the options are (for what QCommandLineParser cannot describe).
    void AddSection(const QString &title, const QList<std::pair<QString, QString>> &rows);
    /// Adds a paragraph at the end of the help (a blank line before it).
    void AddNote(const QString &text);
    /// The whole help: usage line, description, options, arguments, sections and notes.
    QString HelpText() const;

    /// Reads `arguments` (the program's path first). Returns the exit code when the program is
    /// done: 0 after --help or --version, ExitUsage after a usage error; nothing when it goes on.
    std::optional<int> Parse(const QStringList &arguments);
    /// Answers --help and --version before the application object exists (so they work without a
    /// display). Anything else, errors too, is left to Parse() once the application has taken
    /// its own options (-platform, -style, ...) from the command line.
    std::optional<int> ParseEarly(int argc, char **argv);

    /// Prints the help on stdout; returns 0.
    int Help() const;
    /// Prints "<program> <version>" on stdout; returns 0.
    int Version() const;
    /// Prints "<program>: <problem>", a blank line and the help on stderr; returns ExitUsage.
    int UsageError(const QString &problem) const;
    /// Prints "<program>: <reason>" on stderr; returns ExitFailure.
    int Failure(const QString &reason) const;

    /// The value of option `name` as a whole number from `min` to `max`; nothing (and `problem`
    /// says why) when it is not one.
    std::optional<int> IntValue(const QString &name, int min, int max, QString &problem) const;
    /// The options given, in command-line order, each with its value (empty for a switch): the
    /// parser keeps the values of each option apart, this restores their order across options.
    QList<std::pair<QString, QString>> OrderedOptions() const;

private:
    QString m_program;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QStringList m_sections;
};

/// The program's arguments as the C library received them (before any application object).
QStringList Arguments(int argc, char **argv);

/// Writes text unchanged to stdout or stderr (UTF-8) and flushes it.
void WriteOut(const QString &text);
void WriteErr(const QString &text);

} // namespace kx::cli
