/*
 * Tests how INI text is parsed and read, and how a bad board configuration is reported when a
 * board is opened. One group of tests feeds bytes straight to IniFile and checks the entries, the
 * typed values or the error text. The other writes a file and opens it through openWith, which
 * returns the board's error code together with the log lines captured meanwhile. Most cases are
 * table rows whose expected text holds the exact line number, so adding or removing a line in a
 * sample text shifts what the row must expect. The program also has a second role: started with
 * kOpenChild and a path, it opens that one file, prints the outcome and exits without running
 * tests.
 */
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <random>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "BoardTestSupport.h"
#include "platform/Logging.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/IniFile.h"
#include "sdk/board/QelVideoBoard.h"

#include <sys/stat.h>

namespace {

// A valid board on lines 1 to 5; rows add lines from 6 on.
const QByteArray kValid = "[Board]\nType = 2\nCount = 1\nPageWidth = 64\nPageHeight = 48\n";

// Outcome of one attempt to open a board: the code the board gives afterwards and the lines logged
// during the attempt.
struct Opened
{
    // Starts at -1 so that a code that was never written cannot pass for 0, which everySampleOpens
    // takes as success.
    qint32 code = -1;
    QStringList errors;
};

// Runs the sequence shared by the file-based tests: name the file, open, then ask for the code.
// Neither of the first two calls is checked here, because callers judge the attempt by the code
// and the captured lines alone.
Opened openWith(const QString& path)
{
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    Opened result;
    // Must exist before ConfFile and OpenVideo run, or lines logged by them would be missing from
    // the result.
    const qellog::Capture capture(lcSdkBoard());
    video.ConfFile(path);
    video.OpenVideo();
    video.GetErrorCode(result.code);
    result.errors = capture.lines();
    return result;
}

// Shared by folderThatCannotBeEnteredIsPermissionDenied, which passes it to the child, and main,
// which looks for it; both must use the same word.
const char* kOpenChild = "--open-configuration";

// The child of folderThatCannotBeEnteredIsPermissionDenied: the code and the report, one a line.
int openInChild(const QString& path)
{
    // A configuration that fails to open still ends in exit code 0, since the failure is the
    // expected outcome and travels in the printed text. A different exit code therefore means that
    // the child itself went wrong.
    const Opened opened = openWith(path);
    // The first line is the number, the rest are the captured lines. The local 8-bit encoding has
    // to match the fromLocal8Bit call with which the parent decodes the output.
    std::printf("%d\n%s\n", opened.code,
                opened.errors.join(QLatin1Char('\n')).toLocal8Bit().constData());
    return 0;
}

// Compares a report with its expected text, where a final "*" in the expected text stands for any
// ending, including none. It serves messages whose tail depends on the system or on a list that
// may grow.
bool matches(const QString& actual, const QString& expected)
{
    // With "%1: file too large*" the star is cut off and the rest has to be a prefix of the
    // report. A star elsewhere in the text is an ordinary character.
    if (expected.endsWith(QLatin1Char('*')))
        return actual.startsWith(expected.chopped(1));
    return actual == expected;
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which it calls first to
// fill the table for the slot of the same name. The class has Q_OBJECT inside a source file, so
// the generated moc file has to be included at the end.
class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesIniForms_data();
    void parsesIniForms();
    void typedReads_data();
    void typedReads();
    void readsNameLists_data();
    void readsNameLists();
    void reportsFirstUnknownKeyInFileOrder();
    void survivesJunk();

    void badConfigurationIsReported_data();
    void badConfigurationIsReported();
    void reportWritesOneLineToStandardError();
    void folderThatCannotBeEnteredIsPermissionDenied_data();
    void folderThatCannotBeEnteredIsPermissionDenied();
    void everySampleOpens();
};

void TestConfig::parsesIniForms_data()
{
    // Rows fill the columns by position. Qt Test stores a bare literal as a QString, which is why
    // the text column wraps its literals in QByteArray while the others need not.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("line");

    // Reading escapes would turn the "\n" of "\new" into a line break, so a Windows path shows at
    // once whether backslashes are left alone.
    QTest::newRow("backslashes kept verbatim") << QByteArray("[A]\nPath = C:\\dir\\new\n") << "A"
                                               << "Path"
                                               << "C:\\dir\\new" << 2;
    QTest::newRow("commas kept, no list") << QByteArray("List = 1, 2,3\n") << ""
                                          << "List"
                                          << "1, 2,3" << 1;
    // This row and the next fix the rule together: "a;b" stays whole, while in "a ; note" the
    // blank before the semicolon makes the rest a comment and is itself trimmed, leaving "a".
    QTest::newRow("semicolon without blank is value") << QByteArray("K = a;b\n") << ""
                                                      << "K"
                                                      << "a;b" << 1;
    QTest::newRow("semicolon after blank starts comment") << QByteArray("K = a ; note\n") << ""
                                                          << "K"
                                                          << "a" << 1;
    QTest::newRow("quotes kept") << QByteArray("K = \"x y\"\n") << ""
                                 << "K"
                                 << "\"x y\"" << 1;
    // The colon sticks to the key here, so the key must come out as "K" and not "K:".
    QTest::newRow("colon separates too") << QByteArray("K: 5\n") << ""
                                         << "K"
                                         << "5" << 1;
    // An empty value is still an entry: find must return it with an empty text, unlike a key that
    // is absent.
    QTest::newRow("empty value") << QByteArray("[A]\nK =\n") << "A"
                                 << "K"
                                 << "" << 2;
    // The carriage return has to go with the line end; left in place, the heading would not close
    // properly and the value would be "1" plus an invisible character.
    QTest::newRow("crlf line ends") << QByteArray("[A]\r\nK = 1\r\n") << "A"
                                    << "K"
                                    << "1" << 2;
    QTest::newRow("utf-8 byte order mark") << QByteArray("\xEF\xBB\xBF[A]\nK = 1\n") << "A"
                                           << "K"
                                           << "1" << 2;
    // The lookup uses "board" and "type" against "[ Board ]" and "TYPE", so both case folding and
    // the trimming inside the brackets are needed to find the entry.
    QTest::newRow("names compare without case, section trimmed")
        << QByteArray("[ Board ]\nTYPE = 2\n") << "board"
        << "type"
        << "2" << 2;
    QTest::newRow("comments and blank lines counted")
        << QByteArray("; one\n# two\n\n[A]\n  K = v\n") << "A"
        << "K"
        << "v" << 5;
    QTest::newRow("indented keys are keys") << QByteArray("[A]\n  K = 1\n\tL = 2\n") << "A"
                                            << "L"
                                            << "2" << 3;
    // Without a heading the mark touches the key itself, so leaving it in would make the name
    // differ from "K". The empty section name addresses keys that stand before any heading.
    QTest::newRow("utf-8 byte order mark before a key") << QByteArray("\xEF\xBB\xBFK = 1\n") << ""
                                                        << "K"
                                                        << "1" << 1;
    QTest::newRow("no final line break") << QByteArray("[A]\nK = 1") << "A"
                                         << "K"
                                         << "1" << 2;
    // The four bytes after "gr" are two UTF-8 sequences of two bytes each, so the value has four
    // characters rather than six.
    QTest::newRow("utf-8 value") << QByteArray("K = gr\xC3\xBC\xC3\x9F\n") << ""
                                 << "K" << QString::fromUtf8("gr\xC3\xBC\xC3\x9F") << 1;
}

void TestConfig::parsesIniForms()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, line);

    IniFile ini;
    QVERIFY2(ini.parse(text, QStringLiteral("t.ini")), qPrintable(ini.error()));
    const IniFile::Entry* e = ini.find(section, key);
    // Stops the slot when nothing was found, since the next lines dereference the pointer.
    QVERIFY(e);
    QCOMPARE(e->value, value);
    QCOMPARE(e->line, line);
}

void TestConfig::typedReads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("line2"); // empty: the key is absent
    QTest::addColumn<bool>("hasFallback");
    QTest::addColumn<QString>("expected"); // the value read, or the message

    QTest::newRow("int in range") << "int" << QByteArray("V = 255") << false << "255";
    QTest::newRow("int with plus sign") << "int" << QByteArray("V = +7") << false << "7";
    QTest::newRow("int at lower bound") << "int" << QByteArray("V = -10") << false << "-10";
    // The neighbours of the bounds are tested on both sides: -10 and 255 are accepted, -11 and 256
    // refused, so the range includes both ends.
    QTest::newRow("int below range") << "int" << QByteArray("V = -11") << false
                                     << "t.ini:2: S.V: -11 is out of range (-10..255)";
    QTest::newRow("int above range") << "int" << QByteArray("V = 256") << false
                                     << "t.ini:2: S.V: 256 is out of range (-10..255)";
    // Too big for a 64-bit integer, yet it has to be reported as out of range and with all its
    // digits, not as something that is no number.
    QTest::newRow("int beyond 64 bits")
        << "int" << QByteArray("V = 99999999999999999999") << false
        << "t.ini:2: S.V: 99999999999999999999 is out of range (-10..255)";
    QTest::newRow("int with junk") << "int" << QByteArray("V = 12abc") << false
                                   << "t.ini:2: S.V: '12abc' is not a whole number";
    QTest::newRow("int with fraction")
        << "int" << QByteArray("V = 1.5") << false << "t.ini:2: S.V: '1.5' is not a whole number";
    QTest::newRow("int empty") << "int" << QByteArray("V =") << false
                               << "t.ini:2: S.V: '' is not a whole number";
    QTest::newRow("int hex is no number")
        << "int" << QByteArray("V = 0x10") << false << "t.ini:2: S.V: '0x10' is not a whole number";
    // An absent key has no line to point at, so the message carries the file name without a
    // number.
    QTest::newRow("int missing, required")
        << "int" << QByteArray() << false << "t.ini: S.V: missing required key";
    QTest::newRow("int missing, fallback") << "int" << QByteArray() << true << "42";
    QTest::newRow("int key in other case") << "int" << QByteArray("v = 3") << false << "3";

    QTest::newRow("double with fraction") << "double" << QByteArray("V = 33.3") << false << "33.3";
    QTest::newRow("double whole") << "double" << QByteArray("V = 0") << false << "0";
    QTest::newRow("double above range") << "double" << QByteArray("V = 100.5") << false
                                        << "t.ini:2: S.V: 100.5 is out of range (0..100)";
    QTest::newRow("double with comma")
        << "double" << QByteArray("V = 33,3") << false << "t.ini:2: S.V: '33,3' is not a number";
    QTest::newRow("double nan") << "double" << QByteArray("V = nan") << false
                                << "t.ini:2: S.V: 'nan' is not a number";
    QTest::newRow("double inf") << "double" << QByteArray("V = inf") << false
                                << "t.ini:2: S.V: 'inf' is not a number";

    // A choice yields the position in the list of allowed words, so "BETA" gives 1 in alpha, beta.
    QTest::newRow("choice in other case") << "choice" << QByteArray("V = BETA") << false << "1";
    QTest::newRow("choice unknown") << "choice" << QByteArray("V = gamma") << false
                                    << "t.ini:2: S.V: 'gamma' is not one of: alpha, beta";
    QTest::newRow("choice missing, fallback") << "choice" << QByteArray() << true << "0";

    QTest::newRow("string verbatim")
        << "string" << QByteArray("V = a \\\" b") << false << "a \\\" b";
    QTest::newRow("string missing, required")
        << "string" << QByteArray() << false << "t.ini: S.V: missing required key";
}

// Runs the reader named by the row's kind and folds both outcomes into one text: the value as a
// string on success, the message on failure.
void TestConfig::typedReads()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, line2);
    QFETCH(bool, hasFallback);
    QFETCH(QString, expected);

    IniFile ini;
    QVERIFY(ini.parse("[S]\n" + line2 + "\n", QStringLiteral("t.ini")));
    const QString s = QStringLiteral("S");
    const QString k = QStringLiteral("V");
    QString error;
    QString got;
    if (kind == QLatin1String("int")) {
        // A marker outside the allowed range -10..255. If the read fails, the variable must still
        // hold it, which shows that a failed read leaves the caller's value alone.
        int v = -999;
        if (ini.readInt(s, k, -10, 255, hasFallback ? std::optional<int>(42) : std::nullopt, v,
                        error))
            got = QString::number(v);
        else
            QCOMPARE(v, -999);
    } else if (kind == QLatin1String("double")) {
        double v = -999;
        if (ini.readDouble(s, k, 0, 100, hasFallback ? std::optional<double>(1.5) : std::nullopt, v,
                           error))
            got = QString::number(v);
        else
            QCOMPARE(v, -999.0);
    } else if (kind == QLatin1String("choice")) {
        int v = -999;
        if (ini.readChoice(s, k, {QStringLiteral("alpha"), QStringLiteral("beta")},
                           hasFallback ? std::optional<int>(0) : std::nullopt, v, error))
            got = QString::number(v);
    } else {
        QString v;
        if (ini.readString(s, k, hasFallback ? std::optional<QString>(QString()) : std::nullopt, v,
                           error))
            got = v;
    }
    // The message wins over the value, so a reader that returned true but also set an error would
    // fail its row.
    QCOMPARE(error.isEmpty() ? got : error, expected);
}

void TestConfig::readsNameLists_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected"); // names joined by "|", or the message

    QTest::newRow("absent is empty") << QByteArray() << "";
    QTest::newRow("empty value is empty") << QByteArray("L =") << "";
    // Matching ignores case, but the result takes the spelling of the allowed list: "getoffset"
    // becomes "GetOffset", and the later "GetOffset" is then a duplicate and dropped.
    QTest::newRow("names spelled as allowed, duplicates once")
        << QByteArray("L = getoffset ,  SetChannel, GetOffset") << "GetOffset|SetChannel";
    QTest::newRow("unknown name") << QByteArray("L = GetOffset, Fly")
                                  << "t.ini:2: S.L: 'Fly' is not one of: GetOffset, SetChannel";
    QTest::newRow("empty item") << QByteArray("L = GetOffset,,SetChannel")
                                << "t.ini:2: S.L: empty name in the list";
}

void TestConfig::readsNameLists()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);

    IniFile ini;
    QVERIFY(ini.parse("[S]\n" + line + "\n", QStringLiteral("t.ini")));
    QStringList names;
    QString error;
    const bool ok = ini.readNameList(QStringLiteral("S"), QStringLiteral("L"),
                                     {QStringLiteral("GetOffset"), QStringLiteral("SetChannel")},
                                     names, error);
    // The return value and the message must agree: true with no message, or false with one.
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(ok ? names.join(QLatin1Char('|')) : error, expected);
}

void TestConfig::reportsFirstUnknownKeyInFileOrder()
{
    IniFile ini;
    QVERIFY(ini.parse("[A]\nknown = 1\nstray = 2\n[B]\nother = 3\n", QStringLiteral("t.ini")));
    QString error;
    int v = 0;
    // Reading a key marks it as known, and here in a different case than the file has, so the
    // marking must follow the same case-blind comparison as the lookup.
    ini.readInt(QStringLiteral("a"), QStringLiteral("KNOWN"), 0, 9, std::nullopt, v, error);
    // Asking for an absent key makes it known without it being there.
    ini.readInt(QStringLiteral("A"), QStringLiteral("absent"), 0, 9, 0, v, error);
    QVERIFY(!ini.checkNoUnknownKeys(error));
    QCOMPARE(error, QStringLiteral("t.ini:3: A.stray: unknown key"));

    // A read that meets an earlier failure keeps it.
    ini.readInt(QStringLiteral("B"), QStringLiteral("other"), 0, 9, std::nullopt, v, error);
    QCOMPARE(error, QStringLiteral("t.ini:3: A.stray: unknown key"));
}

// Feeds random and extreme input to the parser. Either outcome is fine, but a refusal must give
// one line that starts with the file name and must leave no entries behind.
void TestConfig::survivesJunk()
{
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(20240601);
    std::vector<QByteArray> inputs;
    for (int i = 0; i < 300; ++i) {
        QByteArray junk(int(random() % 3000), Qt::Uninitialized);
        // Half binary, half made of the characters an INI file is made of.
        const char* alphabet = "[]=:;# \t\r\nabcK0123456789\\\"";
        for (char& c : junk)
            c = i % 2 ? char(random()) : alphabet[random() % 27];
        inputs.push_back(junk);
    }
    // The next inputs press on the limits: one unbroken line of the largest size, and a value that
    // brings the text to 6 bytes below it, as "K = " adds 4 to the size less 10.
    inputs.push_back(QByteArray(IniFile::kMaxFileBytes, 'x'));
    inputs.push_back("K = " + QByteArray(IniFile::kMaxFileBytes - 10, '9'));
    inputs.push_back(QByteArray(100000, '\n') + "[A]\nbroken");
    inputs.push_back(QByteArray(1000, '\0'));

    for (const QByteArray& input : inputs) {
        IniFile ini;
        if (!ini.parse(input, QStringLiteral("junk.ini"))) {
            QVERIFY(ini.error().startsWith(QLatin1String("junk.ini:")));
            QVERIFY(!ini.error().contains(QLatin1Char('\n')));
            QVERIFY(ini.entries().empty());
        }
    }
    IniFile ini;
    QVERIFY(!ini.parse(QByteArray(100000, '\n') + "[A]\nbroken", QStringLiteral("j.ini")));
    QCOMPARE(ini.error(),
             QStringLiteral("j.ini:100002: syntax error: expected \"[Section]\" or "
                            "\"Key = Value\""));
}

void TestConfig::badConfigurationIsReported_data()
{
    QTest::addColumn<QString>("special"); // how the file is made, when not from text
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected"); // %1 = the path; a final * matches any rest

    const QByteArray noType = "[Board]\nCount = 1\nPageWidth = 64\nPageHeight = 48\n";
    QTest::newRow("board type not a number")
        << "" << QByteArray("[Board]\nType = two\nCount = 1\nPageWidth = 64\nPageHeight = 48\n")
        << "%1:2: Board.Type: 'two' is not a whole number";
    QTest::newRow("offset out of range") << "" << kValid + "Offset = 200\n"
                                         << "%1:6: Board.Offset: 200 is out of range (-128..127)";
    QTest::newRow("threshold out of range")
        << "" << kValid + "Threshold = 256\n"
        << "%1:6: Board.Threshold: 256 is out of range (0..255)";
    QTest::newRow("frame period not a number")
        << "" << kValid + "FramePeriodMs = fast\n"
        << "%1:6: Board.FramePeriodMs: 'fast' is not a number";
    QTest::newRow("simultaneous count out of range")
        << "" << kValid + "SimultaneousCount = 3\n"
        << "%1:6: Board.SimultaneousCount: 3 is out of range (1..2)";
    QTest::newRow("page too large")
        << "" << QByteArray("[Board]\nType = 2\nCount = 1\nPageWidth = 5000\nPageHeight = 48\n")
        << "%1:4: Board.PageWidth: 5000 is out of range (1..4096)";
    QTest::newRow("unknown key") << "" << kValid + "Colour = red\n"
                                 << "%1:6: Board.Colour: unknown key";
    // No message is expected for the heading itself: an unknown section shows up through its first
    // key.
    QTest::newRow("unknown section") << "" << kValid + "[Camera]\nGain = 2\n"
                                     << "%1:7: Camera.Gain: unknown key";
    QTest::newRow("key before any section") << ""
                                            << "Stray = 1\n" + kValid << "%1:1: Stray: unknown key";
    QTest::newRow("missing required key") << "" << noType << "%1: Board.Type: missing required key";
    QTest::newRow("empty file") << "" << QByteArray() << "%1: Board.Type: missing required key";
    QTest::newRow("syntax error")
        << "" << kValid + "this is not a key\n"
        << "%1:6: syntax error: expected \"[Section]\" or \"Key = Value\"";
    QTest::newRow("unterminated heading")
        << "" << kValid + "[Faults\n"
        << "%1:6: syntax error: expected \"[Section]\" or \"Key = Value\"";
    QTest::newRow("key given twice") << "" << kValid + "type = 3\n"
                                     << "%1:6: Board.type: given twice (first on line 2)";
    QTest::newRow("continuation line")
        << "" << kValid + "Offset = 1\n   2\n"
        << "%1:7: syntax error: expected \"[Section]\" or \"Key = Value\"";
    QTest::newRow("unknown source")
        << "" << kValid + "Source = camera\n"
        << "%1:6: Board.Source: 'camera' is not one of: simulated, live, genicam";
    // The star stands for the remaining names, so the row does not depend on the full list.
    QTest::newRow("refused name not a member")
        << "" << kValid + "[Faults]\nRefuse = GetOffset, Fly\n"
        << "%1:7: Faults.Refuse: 'Fly' is not one of: ConfFile, OpenVideo*";
    QTest::newRow("fault code 0") << ""
                                  << kValid + "[Faults]\nGrabFailFrom = 2\nGrabFailFromCode = 0\n"
                                  << "%1:8: Faults.GrabFailFromCode: 0 is not a failure code";
    QTest::newRow("simulation key out of range")
        << "" << kValid + "[Simulation]\nTriggerPeriodMs = -5\n"
        << "%1:7: Simulation.TriggerPeriodMs: -5 is out of range (0..60000)";
    // The length is given because the text begins with a zero byte, at which a plain conversion
    // from the literal would stop. It is 3 control bytes, 7 letters and the line break: 11.
    QTest::newRow("binary junk") << "" << kValid + QByteArray("\x00\x01\x02garbage\n", 11)
                                 << "%1:6: control character 0x00 (not a text file?)";
    QTest::newRow("not utf-8") << "" << kValid + "Offset = \xff\xfe\n"
                               << "%1:6: not UTF-8 text";
    // The added line is 13 + 400 = 413 bytes, nearly all of it comment, so the limit applies to
    // the line as it stands in the file. The row needs a limit below 413.
    QTest::newRow("line too long")
        << "" << kValid + "Offset = 1 ; " + QByteArray(400, 'x') + "\n"
        << "%1:6: line longer than " + QString::number(IniFile::maxLineLength()) + " bytes";
    QTest::newRow("missing file") << "missing" << QByteArray() << "%1: file not found";
    QTest::newRow("folder") << "folder" << QByteArray()
                            << "%1: is a folder, not a configuration file";
    QTest::newRow("unreadable file") << "unreadable" << kValid << "%1: cannot be read: *";
    // Opening a pipe for reading normally waits for a writer, and none comes here, so the kind of
    // file has to be noticed without such a wait or the test would hang.
    QTest::newRow("pipe") << "fifo" << QByteArray() << "%1: not a regular file";
    // One byte over the limit and also one huge line: the size has to be reported, not the line
    // length.
    QTest::newRow("file too large")
        << "" << QByteArray(IniFile::kMaxFileBytes + 1, ';') << "%1: file too large*";
    QTest::newRow("no file given")
        << "none" << QByteArray() << "(no file): no configuration file given";
}

void TestConfig::badConfigurationIsReported()
{
    QFETCH(QString, special);
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("board.ini"));
    // Each special case either makes something other than a readable file at the path or changes
    // the path. "missing" needs no branch, as the path then names a file that was not created.
    if (special.isEmpty()) {
        path = writeFile(dir, QStringLiteral("board.ini"), text);
    } else if (special == QLatin1String("folder")) {
        path = dir.path();
    } else if (special == QLatin1String("none")) {
        path.clear();
    } else if (special == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (special == QLatin1String("unreadable")) {
        path = writeFile(dir, QStringLiteral("board.ini"), text);
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        QFile probe(path);
        // Permissions do not stop the superuser; a file of /proc that fails every read does.
        if (probe.open(QIODevice::ReadOnly))
            path = QStringLiteral("/proc/self/mem");
    }

    const Opened opened = openWith(path);
    QCOMPARE(opened.code, BoardError::ConfigurationError);
    // Exactly one line: a bad file must neither fail silently nor lead to follow-up messages.
    QCOMPARE(opened.errors.size(), 1);
    // The path goes in only now because the branches above may have changed it. The copy is needed
    // since replace alters the string it is called on.
    const QString want = QString(expected).replace(QLatin1String("%1"), path);
    QVERIFY2(matches(opened.errors.front(), want),
             qPrintable(opened.errors.front() + QLatin1String(" <> ") + want));
}

void TestConfig::reportWritesOneLineToStandardError()
{
    // As the application does at start-up; it stays on top of the test's own handler.
    qellog::installMessageHandler();
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("bad.ini"), kValid + "Offset = 300\n");
    const QString capture = dir.filePath(QStringLiteral("stderr.txt"));

    // Empties the stream before descriptor 2 is switched, so that earlier output does not end up
    // in the captured file.
    std::fflush(stderr);
    // Keeps a second descriptor on the real standard error, which is the way back after the
    // switch.
    const int saved = ::dup(2);
    const int fd
        = ::open(QFile::encodeName(capture).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The last check until standard error is restored. A failing check returns from the slot, and
    // between the two dup2 calls that would leave descriptor 2 pointing at the file.
    QVERIFY(saved >= 0 && fd >= 0);
    ::dup2(fd, 2);
    ::close(fd);
    qint32 code = 0;
    {
        // The inner scope destroys the board while the redirection is still on, so anything it
        // writes on its way out would also be seen by the exact comparison below.
        QelVideoBoard video(QStringLiteral("QelVideo1"));
        video.ConfFile(path);
        video.OpenVideo();
        video.GetErrorCode(code);
    }
    // Pushes buffered text into the file before descriptor 2 goes back to the real standard error.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);

    QFile f(capture);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(code, BoardError::ConfigurationError);
    QCOMPARE(QString::fromLocal8Bit(f.readAll()),
             path + QStringLiteral(":6: Board.Offset: 300 is out of range (-128..127)\n"));
}

void TestConfig::folderThatCannotBeEnteredIsPermissionDenied_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder that cannot be entered")
        << "locked/board.ini"
        << "%1: permission denied (a folder on its path cannot be entered)";
    QTest::newRow("two folders below it") << "locked/a/b/board.ini"
                                          << "%1: permission denied (a folder on its path cannot "
                                             "be entered)";
    // The control case: this folder can be entered, so a file that is merely absent must not be
    // reported as a matter of permissions.
    QTest::newRow("missing file beside it") << "board.ini"
                                            << "%1: file not found";
}

// Permissions do not stop the superuser, so the file is opened by a child process that runs as
// the user nobody when the test runs as root.
void TestConfig::folderThatCannotBeEnteredIsPermissionDenied()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("locked/a/b")));
    // Both files are written before "locked" loses its permissions, and both exist, so "file not
    // found" would be a wrong answer for them.
    writeFile(dir, QStringLiteral("locked/board.ini"), kValid);
    writeFile(dir, QStringLiteral("locked/a/b/board.ini"), kValid);
    // Others may enter the test's folder, but nobody may enter "locked": it can be listed only.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // Mode 0600 leaves out the execute bit, which on a folder is the right to pass through it. It
    // applies to the owner too, so the test also works without root.
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0600),
             0);
    const QString path = dir.filePath(file);

    QProcess child;
    // Runs in the child between fork and exec. Groups have to be dropped before the user, because
    // after setuid the process no longer has the right to change them. Exit code 77 tells the
    // parent that this failed, and _exit leaves without running the exit handlers copied from the
    // parent.
    child.setChildProcessModifier([] {
        const uid_t nobody = 65534;
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(77);
    });
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kOpenChild), path});
    // The result is kept, not checked at once: "locked" must first become enterable again, or a
    // failing check would leave a folder that QTemporaryDir cannot empty.
    const bool finished = child.waitForFinished(30000);
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0700),
             0);
    // The user nobody may have no access to the test program itself. That says nothing about the
    // configuration code, so the test is skipped rather than failed.
    if (child.error() == QProcess::FailedToStart || child.exitCode() == 77)
        QSKIP("the test program cannot run as the user nobody here");
    QVERIFY(finished);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QStringList lines
        = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The child ends its output with a line break, so one report splits into three parts: the
    // code, the report and an empty string.
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(0).toInt(), BoardError::ConfigurationError);
    QCOMPARE(lines.at(1), QString(expected).replace(QLatin1String("%1"), path));
}

// Opens the simulated sample files and expects a clean result, except from those whose name starts
// with "fail-open", which must fail with one report naming Faults.OpenError.
void TestConfig::everySampleOpens()
{
    const QDir samples(QStringLiteral(QEL_SAMPLES_DIR));
    const QStringList files = samples.entryList({QStringLiteral("*.ini")}, QDir::Files);
    int simulated = 0;
    for (const QString& name : files) {
        // Samples of other frame sources may need hardware; their backends' tests cover them.
        IniFile ini;
        // Applies to samples of other sources too: they are not opened, but they have to parse.
        QVERIFY2(ini.load(samples.filePath(name)), qPrintable(ini.error()));
        const IniFile::Entry* source = ini.find(QStringLiteral("Board"), QStringLiteral("Source"));
        // A sample without a Source key counts as simulated and is opened.
        if (source && source->value.compare(QLatin1String("simulated"), Qt::CaseInsensitive) != 0)
            continue;
        ++simulated;
        const Opened opened = openWith(samples.filePath(name));
        if (name.startsWith(QLatin1String("fail-open"))) {
            QVERIFY2(opened.code != 0, qPrintable(name));
            QCOMPARE(opened.errors.size(), 1);
            QVERIFY2(opened.errors.front().contains(QLatin1String("Faults.OpenError")),
                     qPrintable(opened.errors.front()));
        } else {
            QVERIFY2(opened.code == 0 && opened.errors.isEmpty(),
                     qPrintable(name + QLatin1String(": ") + opened.errors.join(QLatin1Char(' '))));
        }
    }
    // Guards against an empty or wrong folder, where the loop would check nothing and the test
    // would still pass.
    QVERIFY(simulated >= 10);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Comes before Qt Test sees the arguments, because kOpenChild is not one of its options.
    if (argc == 3 && std::strcmp(argv[1], kOpenChild) == 0)
        return openInChild(QString::fromLocal8Bit(argv[2]));
    TestConfig test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_sdk_config.moc"
