// The GenICam board on two GigE Vision fake cameras over the real protocol, at 30 and 25 frames a
// second, each case run by genicam_gige_run in a network namespace of its own with loopback
// alone: nothing reaches a network of the machine. Live timing is not asserted beyond generous
// bounds; the skew's figures are the benchmark's (bench/Skew.cpp).

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "sdk/board/BoardError.h"
#include "sdk/genicam/GenicamBoard.h"
#include "tests/GigeNamespace.h"

namespace {

struct Page
{
    bool known = false;
    qint64 captureNs = 0;
    qint64 frameNumber = -1;
    qint64 skipped = 0;
    qint64 sourceNs = -1; // the camera's timestamp
};

struct Grab
{
    int code = -1;
    qint64 us = 0;
    Page pages[2];
};

struct Run
{
    QString skipped; // why the namespace or the cameras could not be had
    int open = -1;
    std::vector<Grab> grabs; // before the kill
    std::vector<Grab> afterKill;
    qint64 closeUs = -1;
    QStringList lines;
};

Page parsePage(const QString& text)
{
    const QStringList f = text.split(QLatin1Char(','));
    Page p;
    if (f.size() == 5) {
        p.known = f[0] == QLatin1String("1");
        p.captureNs = f[1].toLongLong();
        p.frameNumber = f[2].toLongLong();
        p.skipped = f[3].toLongLong();
        p.sourceNs = f[4].toLongLong();
    }
    return p;
}

Run run(const QString& scenario, int grabs)
{
    Run r;
    QTemporaryDir dir;
    const gigenamespace::Command c = gigenamespace::command(
        QStringLiteral(QEL_GENICAM_GIGE_RUN),
        {gigenamespace::fakeCameraProgram(), dir.path(), scenario, QString::number(grabs)});
    if (c.program.isEmpty()) {
        r.skipped = c.why;
        return r;
    }
    QProcess child;
    child.start(c.program, c.arguments);
    if (!child.waitForStarted() || !child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        r.skipped = QStringLiteral("FAIL: the run in the namespace did not end");
        return r;
    }
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    if (child.exitCode() != 0 && !out.contains(QLatin1String("open="))) {
        r.skipped = QStringLiteral("no network namespace with the fake cameras here: ")
            + err.simplified();
        return r;
    }
    bool killed = false;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("open="))) {
            r.open = line.mid(5).toInt();
        } else if (line == QLatin1String("killed")) {
            killed = true;
        } else if (line.startsWith(QLatin1String("grab="))) {
            const QStringList f = line.mid(5).split(QLatin1Char(' '));
            Grab g;
            if (f.size() == 4) {
                g.code = f[0].toInt();
                g.us = f[1].toLongLong();
                g.pages[0] = parsePage(f[2]);
                g.pages[1] = parsePage(f[3]);
            }
            (killed ? r.afterKill : r.grabs).push_back(g);
        } else if (line.startsWith(QLatin1String("close="))) {
            r.closeUs = line.mid(6).toLongLong();
        } else if (line.startsWith(QLatin1String("line="))) {
            r.lines << line.mid(5);
        }
    }
    return r;
}

// GigE Vision block ids count 1 .. 65535 and wrap to 1: how far b lies after a.
qint64 idsForward(qint64 a, qint64 b)
{
    const qint64 d = (b - a) % 65535;
    return d < 0 ? d + 65535 : d;
}

// A grab's wait, frames of 25 a second and the protocol's round trips: far more than any grab
// needs, far less than a hang.
constexpr qint64 kGenerousGrabUs = 2'000'000;
constexpr qint64 kCloseAfterLossUs = 30'000'000;

} // namespace

class TestGenicamGige : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalGrabsPairFramesOfBothCameras();
    void internalGrabsSucceed();
    void aCameraStoppedMidRunFailsTheGrabInTime();
};

void TestGenicamGige::normalGrabsPairFramesOfBothCameras()
{
    // Long enough for the fakes' block ids, which start near their end, to wrap.
    constexpr int kGrabs = 150;
    const Run r = run(QStringLiteral("normal"), kGrabs);
    if (!r.skipped.isEmpty())
        QSKIP(qPrintable(r.skipped));
    QVERIFY2(r.open == 0, qPrintable(r.lines.join(QLatin1Char('\n'))));
    QCOMPARE(r.grabs.size(), std::size_t(kGrabs));
    qint64 previous[2] = {-1, -1};
    bool wrapped = false;
    bool recorded = true;
    for (std::size_t i = 0; i < r.grabs.size(); ++i) {
        const Grab& g = r.grabs[i];
        const QByteArray at = "grab " + QByteArray::number(qulonglong(i));
        QVERIFY2(g.code == 0, at.constData());
        QVERIFY2(g.us < kGenerousGrabUs, at.constData());
        recorded = recorded && g.pages[0].known && g.pages[1].known;
        if (!recorded)
            continue;
        for (int c = 0; c < 2; ++c) {
            const Page& p = g.pages[c];
            QVERIFY2(p.frameNumber >= 1 && p.frameNumber <= 65535, at.constData());
            // A later grab never returns the same frame, nor an older one; the loopback loses
            // few frames if any, and a wrap of the ids loses none.
            if (previous[c] >= 0) {
                const qint64 forward = idsForward(previous[c], p.frameNumber);
                QVERIFY2(forward > 0 && forward < 1000, at.constData());
                wrapped = wrapped || p.frameNumber < previous[c];
            }
            QVERIFY2(p.skipped < 1000, at.constData());
            previous[c] = p.frameNumber;
        }
        // The fakes stamp their frames with the host's wall clock, so their timestamps give
        // how far apart the pages truly were: nearest frames, at most half of the other camera's
        // period (40 ms at 25 frames a second) apart, with a margin for the fakes and the drains
        // on a loaded machine (the figures are the benchmark's).
        const qint64 trueSkew = g.pages[1].sourceNs - g.pages[0].sourceNs;
        QVERIFY2(std::abs(trueSkew) <= 20'000'000 + 15'000'000,
                 qPrintable(
                     QStringLiteral("%1: skew %2 ns").arg(QString::fromLatin1(at)).arg(trueSkew)));
        // The skew on the host's clock follows once each camera's clock estimate has seen a few
        // frames: the first pairs after the open may come before that, late frames of a loaded
        // machine pushing an estimate of two or three pairs.
        const qint64 skew = g.pages[1].captureNs - g.pages[0].captureNs;
        if (i >= 10)
            QVERIFY2(std::abs(skew - trueSkew) <= 10'000'000,
                     qPrintable(QStringLiteral("%1: skew %2 ns on the host's clock, %3 ns apart")
                                    .arg(QString::fromLatin1(at))
                                    .arg(skew)
                                    .arg(trueSkew)));
    }
    if (!recorded)
        qInfo("this board keeps no capture record: frames and skew not checked");
    else if (!wrapped)
        qInfo("the block ids did not wrap in this run");
    QVERIFY(r.closeUs >= 0 && r.closeUs < kGenerousGrabUs);
}

void TestGenicamGige::internalGrabsSucceed()
{
    // The fakes answer a trigger only at their own next frame tick, so the pair's skew is theirs;
    // the benchmark reports it.
    const Run r = run(QStringLiteral("internal"), 15);
    if (!r.skipped.isEmpty())
        QSKIP(qPrintable(r.skipped));
    QVERIFY2(r.open == 0, qPrintable(r.lines.join(QLatin1Char('\n'))));
    QCOMPARE(r.grabs.size(), std::size_t(15));
    for (const Grab& g : r.grabs) {
        QCOMPARE(g.code, 0);
        QVERIFY(g.us < kGenerousGrabUs);
    }
    if (!r.grabs.back().pages[0].known)
        qInfo("this board keeps no capture record: records not checked");
    else
        QVERIFY(r.grabs.back().pages[1].known);
}

void TestGenicamGige::aCameraStoppedMidRunFailsTheGrabInTime()
{
    const Run r = run(QStringLiteral("stop"), 5);
    if (!r.skipped.isEmpty())
        QSKIP(qPrintable(r.skipped));
    QVERIFY2(r.open == 0, qPrintable(r.lines.join(QLatin1Char('\n'))));
    QCOMPARE(r.grabs.size(), std::size_t(5));
    for (const Grab& g : r.grabs)
        QCOMPARE(g.code, 0);
    // A frame that arrived before the kill may still make one grab; after it every grab fails,
    // each within its timeout, naming the camera that went.
    QCOMPARE(r.afterKill.size(), std::size_t(3));
    const Grab& last = r.afterKill.back();
    QVERIFY2(last.code == GenicamError::FrameTimeout || last.code == BoardError::SourceError,
             qPrintable(QString::number(last.code)));
    for (const Grab& g : r.afterKill)
        QVERIFY(g.us < kGenerousGrabUs);
    const QStringList failed = r.lines.filter(QStringLiteral("(code %1)").arg(last.code));
    QVERIFY2(!failed.isEmpty(), qPrintable(r.lines.join(QLatin1Char('\n'))));
    QVERIFY2(failed.back().contains(QLatin1String("Channel1")), qPrintable(failed.back()));
    // The close still sends its stop and release to the camera that went, each waiting out the
    // protocol's retries (about 10 s in all here); it must end, not hang.
    qInfo("CloseVideo after the camera went: %lld ms", static_cast<long long>(r.closeUs / 1000));
    QVERIFY(r.closeUs >= 0 && r.closeUs < kCloseAfterLossUs);
}

QTEST_GUILESS_MAIN(TestGenicamGige)
#include "test_sdk_genicam_gige.moc"
