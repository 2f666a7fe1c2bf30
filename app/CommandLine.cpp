/*
 * Turns the program's arguments into a CommandLine value and writes the texts for help, version
 * and refusals, all before any window exists. One option table feeds both the parser and the help
 * text, so what is accepted and what is printed stay in step. Arguments that belong to
 * QApplication are dropped first, then the rest is parsed and the values are checked. A failed
 * check yields a Refuse result with its reason instead of output or an exception. runWithoutWindow
 * carries out the parsed action and returns the exit code, or -1 when the caller is to go on and
 * make the window.
 */
#include "CommandLine.h"

#include <algorithm>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "app/tools/WindowShortcuts.h"
#include "platform/RegularFile.h"

#ifndef QEL_VERSION
#error "QEL_VERSION: the build passes the project's version"
#endif

namespace {

const QString kProgram = QStringLiteral("QELSample");

struct OptionText
{
    // Without dashes; optionSyntax puts one before a one-letter name and two before a longer one.
    QStringList names;
    QString valueName; // empty for a switch
    QString description;
};

// The options in the order --help lists them; the parser is built from the same table.
const QList<OptionText>& optionTable()
{
    // Built at the first call and shared from then on. parseCommandLine picks the rows by
    // position, 0 to 5, so a row inserted or moved here needs the same change there.
    static const QList<OptionText> table = {
        {{QStringLiteral("h"), QStringLiteral("help")},
         QString(),
         QStringLiteral("Print these options and end.")},
        {{QStringLiteral("v"), QStringLiteral("version")},
         QString(),
         QStringLiteral("Print the program's version and end.")},
        {{QStringLiteral("config")},
         QStringLiteral("FILE"),
         QStringLiteral("The configuration dialog's first showing opens FILE's folder with FILE "
                        "selected; OK still confirms it. Later showings are as without the "
                        "option.")},
        {{QStringLiteral("snapshot-dir")},
         QStringLiteral("DIR"),
         QStringLiteral("Snapshots and recordings go to DIR, made when missing, instead of the "
                        "pictures folder's QELSample subfolder.")},
        {{QStringLiteral("record-limit")},
         QStringLiteral("N"),
         QStringLiteral("A recording ends by itself after N frames (at least 1; 1000 without "
                        "the option).")},
        {{QStringLiteral("list-cameras")},
         QString(),
         QStringLiteral("Print the cameras found, each with the line to paste into a "
                        "configuration file, and end. GigE Vision cameras are searched for on "
                        "the machine's networks.")},
    };
    return table;
}

// The left column of one help entry, such as "-h, --help" or "--config FILE".
QString optionSyntax(const OptionText& option)
{
    QStringList forms;
    for (const QString& name : option.names)
        forms << (name.size() == 1 ? u'-' + name : QStringLiteral("--") + name);
    QString syntax = forms.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        syntax += u' ' + option.valueName;
    return syntax;
}

// The options QApplication takes for itself (and removes from its arguments): they pass here
// unread, as they did before the program read its own options.
const QStringList kQtValueOptions
    = {QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
       QStringLiteral("platformtheme"), QStringLiteral("plugin"),
       QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
       QStringLiteral("geometry"),      QStringLiteral("qwindowtitle"),
       QStringLiteral("title"),         QStringLiteral("qwindowicon"),
       QStringLiteral("icon"),          QStringLiteral("display"),
       QStringLiteral("style"),         QStringLiteral("stylesheet"),
       QStringLiteral("session")};
// These take no value, so the argument after one of them stays in the list.
const QStringList kQtSwitches
    = {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
       QStringLiteral("dograb"), QStringLiteral("sync")};

// Matches Qt's options with one dash or two. "QELSample -style fusion --config a.ini" comes back
// as "QELSample --config a.ini".
QStringList withoutQtOptions(const QStringList& arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Index 0 is the program's name, which the parser expects in that place, so it stays
        // whatever it looks like.
        if (i == 0 || !argument.startsWith(u'-') || argument == QStringLiteral("--")) {
            kept << argument;
            continue;
        }
        QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(u'=');
        if (equals >= 0)
            name.truncate(equals);
        // A switch with "=", as in "--sync=1", is not taken for Qt's; it reaches the parser, which
        // refuses it as unknown.
        if (kQtSwitches.contains(name) && equals < 0)
            continue;
        if (kQtValueOptions.contains(name)) {
            // "--style=fusion" is one argument, while "--style fusion" is two and the second must
            // go as well, or it would be refused as unexpected. When the value is missing at the
            // end of the list, the index passes the size and the loop just ends.
            if (equals < 0)
                ++i; // its value
            continue;
        }
        kept << argument;
    }
    return kept;
}

// Starts from a fresh CommandLine, so values read before the failing one are not carried along.
CommandLine refuse(const QString& reason)
{
    CommandLine result;
    result.action = CommandLine::Action::Refuse;
    result.error = kProgram + QStringLiteral(": ") + reason;
    return result;
}

} // namespace

// The order of the checks decides the outcome: "--help --record-limit 0" prints the help, because
// values are checked last, but "--help --nonsense" is refused, because parsing comes first.
CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Makes "-config" mean "--config"; by default the parser would read it as a cluster of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<QCommandLineOption> options;
    for (const OptionText& text : optionTable()) {
        // The value name is what makes the parser demand a value, so a bare "--config" already
        // fails in parse.
        options << (text.valueName.isEmpty()
                        ? QCommandLineOption(text.names, text.description)
                        : QCommandLineOption(text.names, text.description, text.valueName));
        parser.addOption(options.back());
    }
    // Taken only once the list is complete, since a growing QList may move its elements and leave
    // such references dangling.
    const QCommandLineOption& help = options[0];
    const QCommandLineOption& version = options[1];
    const QCommandLineOption& config = options[2];
    const QCommandLineOption& snapshotDir = options[3];
    const QCommandLineOption& recordLimit = options[4];
    const QCommandLineOption& listCameras = options[5];

    // parse needs at least the program's name, so an empty list is given one. Unlike process, it
    // reports an error to the caller instead of ending the program.
    if (!parser.parse(withoutQtOptions(arguments.isEmpty() ? QStringList {kProgram} : arguments)))
        return refuse(parser.errorText() + QStringLiteral(" (see --help)"));
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first()
                      + QStringLiteral(" (see --help)"));

    CommandLine result;
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        return result;
    }
    if (parser.isSet(listCameras)) {
        result.action = CommandLine::Action::ListCameras;
        return result;
    }
    if (parser.isSet(config)) {
        // An option given more than once counts with its last value.
        const QString given = parser.value(config);
        if (given.isEmpty())
            return refuse(QStringLiteral("--config: the file name is empty"));
        const QFileInfo file(QDir::current(), given);
        if (!file.exists())
            return refuse(QStringLiteral("--config: no such file: ") + given);
        if (!file.isFile())
            return refuse(QStringLiteral("--config: not a regular file: ") + given);
        // The dialog lists only "*.ini" files, so another name could never be selected there.
        if (file.suffix().compare(QStringLiteral("ini"), Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("--config: not a .ini file: ") + given);
        result.configFile = QDir::cleanPath(file.absoluteFilePath());
    }
    if (parser.isSet(snapshotDir)) {
        const QString given = parser.value(snapshotDir);
        // An empty name would otherwise resolve to the current folder and be accepted as one.
        if (given.isEmpty())
            return refuse(QStringLiteral("--snapshot-dir: the folder name is empty"));
        const QFileInfo folder(QDir::current(), given);
        // A missing folder is made at the first snapshot; something else in its place, or on the
        // way to it, never becomes one. Nothing is made here.
        if (folder.exists() && !folder.isDir())
            return refuse(QStringLiteral("--snapshot-dir: not a folder: ") + given);
        const QString obstacle = regularfile::folderObstacle(folder.absoluteFilePath());
        if (!obstacle.isEmpty())
            return refuse(
                QStringLiteral("--snapshot-dir: cannot be a folder: %1: %2").arg(given, obstacle));
        result.snapshotDir = QDir::cleanPath(folder.absoluteFilePath());
    }
    if (parser.isSet(recordLimit)) {
        const QString given = parser.value(recordLimit);
        bool ok = false;
        const qint64 limit = given.toLongLong(&ok);
        // Digits only: no sign, no blanks, no other base.
        const bool digits = !given.isEmpty()
            && std::all_of(given.begin(), given.end(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; });
        // Each test catches something else: digits refuses "+5" and " 5", which toLongLong
        // accepts; ok refuses 9223372036854775808, one too many for 64 bits; the last refuses 0.
        if (!digits || !ok || limit < 1)
            return refuse(QStringLiteral("--record-limit: not a whole number of at least 1: ")
                          + given);
        result.recordLimit = limit;
    }
    return result;
}

QString commandLineHelp()
{
    QString text;
    QTextStream out(&text);
    out << "Usage: " << kProgram << " [options]\n"
        << "Shows two channels of a video frame grabber, one above the other.\n"
        << "Without options the program starts with the configuration dialog.\n\n"
        << "Options:\n";
    for (const OptionText& option : optionTable()) {
        const QString syntax = optionSyntax(option);
        // Two blanks and 20 padded characters put the description at column 22. Padding never
        // shortens, so a syntax of 20 or more gets a line to itself; "--snapshot-dir DIR" has 18
        // and shares its line.
        out << "  " << syntax.leftJustified(20);
        if (syntax.size() >= 20)
            out << '\n' << QString(22, u' ');
        // The description wrapped to lines of at most 78 characters, indented under the first.
        qsizetype column = 22;
        bool first = true;
        for (const QString& word : option.description.split(u' ', Qt::SkipEmptyParts)) {
            // The 1 is the blank before the word: at column 70 a word of 7 ends at 78 and fits,
            // one of 8 moves down. The first word of a line is written whatever its length, so an
            // overlong one cannot cause endless breaks.
            if (!first && column + 1 + word.size() > 78) {
                out << '\n' << QString(22, u' ');
                column = 22;
                first = true;
            }
            if (!first) {
                out << ' ';
                ++column;
            }
            out << word;
            column += word.size();
            first = false;
        }
        out << '\n';
    }
    // The codes runWithoutWindow returns; the two must change together.
    out << "\nExit codes: 0 on success, 2 for an unknown option or a bad value.\n";
    const QString shortcuts = shortcutHelp();
    if (!shortcuts.isEmpty())
        out << '\n' << shortcuts;
    // No flush is needed, as a QTextStream over a QString appends to it directly.
    return text;
}

QString shortcutHelp()
{
    return shortcuts::helpText();
}

// QEL_VERSION has to be a quoted string literal, because QStringLiteral builds its data at compile
// time.
QString versionText()
{
    return kProgram + u' ' + QStringLiteral(QEL_VERSION) + u'\n';
}

int runWithoutWindow(const CommandLine& commandLine, QTextStream& out, QTextStream& err,
                     const CameraFinder& findCameras)
{
    switch (commandLine.action) {
    case CommandLine::Action::Run:
        return -1;
    case CommandLine::Action::Help:
        out << commandLineHelp();
        out.flush();
        return 0;
    case CommandLine::Action::Version:
        out << versionText();
        out.flush();
        return 0;
    case CommandLine::Action::ListCameras:
        // The search runs for this action alone, so an empty findCameras matters only here, where
        // calling it would throw std::bad_function_call.
        for (const QString& line : cameraListText(findCameras()))
            out << line << '\n';
        out.flush();
        return 0;
    case CommandLine::Action::Refuse:
        err << commandLine.error << '\n';
        err.flush();
        return 2;
    }
    // The switch has no default, so a compiler can warn when a new action is not handled; a value
    // outside the enum ends with the refusal's code.
    return 2;
}
