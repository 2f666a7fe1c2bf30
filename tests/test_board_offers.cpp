#include <QTemporaryDir>
#include <QtTest>

#include "BoardTestSupport.h"
#include "app/BoardOffers.h"
#include "sdk/ImageTypes.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardError.h"
#include "sdk/board/QelVideoBoard.h"

// The main window keeps its own table of what it offers on each board type, the device its own
// of what it accepts. These tests open the simulated device with each board type and check that
// every entry the window offers is accepted, and the next one refused, so that the two tables
// cannot drift apart.
class TestBoardOffers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deviceAcceptsWhatTheWindowOffers_data();
    void deviceAcceptsWhatTheWindowOffers();
};

void TestBoardOffers::deviceAcceptsWhatTheWindowOffers_data()
{
    QTest::addColumn<int>("boardType");
    QTest::addColumn<int>("boardCount");
    // Every listed type, unlisted ones on both sides of 1, and the highest code the file takes.
    for (const int type : {0, 1, 2, 3, 4, 5, 6, 7, 255})
        for (const int count : {1, 2})
            QTest::addRow("type %d, %d board(s)", type, count) << type << count;
}

void TestBoardOffers::deviceAcceptsWhatTheWindowOffers()
{
    QFETCH(int, boardType);
    QFETCH(int, boardCount);
    const BoardOffer offer = boardOffer(boardType);

    QTemporaryDir dir;
    TestBoard board;
    board.type = boardType;
    board.count = boardCount;
    board.boardKeys = "SimultaneousCount = 2\n";
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    QelImage image(QStringLiteral("QelImage1"));
    const auto code = [&] {
        qint32 c = -1;
        video.GetErrorCode(c);
        return c;
    };
    video.ConfFile(writeFile(dir, QStringLiteral("board.ini"), board.text()));
    video.OpenVideo();
    QCOMPARE(code(), BoardError::NoError);
    video.AllocImage(image);
    image.PageCount(2);

    // Every channel pair of the list grabs; the pair after the last does not.
    const int pairs = boardCount * offer.channelsPerBoard / 2;
    for (int pair = 0; pair <= pairs; ++pair) {
        video.SetChannel(2 * pair);
        video.Grab(image);
        QCOMPARE(code(), pair < pairs ? BoardError::NoError : BoardError::NoSuchChannel);
    }

    for (int mode = 0; mode <= offer.triggerEntries; ++mode) {
        video.SetTriggerMode(mode);
        QCOMPARE(code(),
                 mode < offer.triggerEntries ? BoardError::NoError : BoardError::InvalidValue);
    }

    // Without the binarize controls the window sends no image type: the device stays at Gray.
    const int offered = offer.binarizeControls ? offer.imageTypesKept : 1;
    for (int type = 0; type <= offered; ++type) {
        video.SetImageType(type);
        QCOMPARE(code(), type < offered ? BoardError::NoError : BoardError::InvalidValue);
    }
    QVERIFY(offer.imageTypesKept <= kImageTypeCount);
}

QTEST_GUILESS_MAIN(TestBoardOffers)
#include "test_board_offers.moc"
