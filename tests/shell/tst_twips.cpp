/*
 * Checks the twips helpers, which convert to pixels at 15 twips to a pixel, rounded to the nearest
 * pixel. The geometry setters keep the exact twips a widget was given, so twipsGeometry returns
 * them exactly.
 */
#include "Twips.h"

#include <QTest>
#include <QWidget>

using namespace platform;

class TestTwips : public QObject {
    Q_OBJECT
private slots:
    void toPixels_data();
    void toPixels();
    void controlKeepsItsTwips();
    void windowGetsFixedClientSize();
};

void TestTwips::toPixels_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("whole pixels") << 2820 << 188;
    // 127 / 15 is about 8.47, which gives 8; 128 / 15 is about 8.53, which gives 9.
    QTest::newRow("rounds down below half") << 127 << 8;
    QTest::newRow("rounds up from half") << 128 << 9;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("negative") << -240 << -16;
}

void TestTwips::toPixels() {
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QCOMPARE(twipsToPixels(twips), pixels);
}

void TestTwips::controlKeepsItsTwips() {
    QWidget window;
    QWidget control(&window);
    // Before any twips are set, twipsGeometry is the pixel geometry times 15.
    QCOMPARE(twipsGeometry(control),
             QRect(control.geometry().topLeft() * 15, control.geometry().size() * 15));
    setTwipsGeometry(control, 1080, 360, 1455, 375);
    QCOMPARE(twipsGeometry(control), QRect(1080, 360, 1455, 375));
    // 1080, 360, 1455 and 375 twips divide by 15 into 72, 24, 97 and 25 pixels.
    QCOMPARE(control.geometry(), QRect(72, 24, 97, 25));
    // Moving keeps the size in twips exactly, though it was not whole pixels.
    moveTwips(control, 1080, 480);
    QCOMPARE(twipsGeometry(control), QRect(1080, 480, 1455, 375));
    QCOMPARE(control.pos(), QPoint(72, 32));
    resizeTwips(control, 1455, 615);
    QCOMPARE(twipsGeometry(control), QRect(1080, 480, 1455, 615));
    QCOMPARE(control.size(), QSize(97, 41));
}

void TestTwips::windowGetsFixedClientSize() {
    QWidget window;
    resizeTwips(window, 5790, 3360);
    QCOMPARE(window.size(), QSize(386, 224));
    // Equal minimum and maximum sizes fix the window at 386 by 224 pixels.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    resizeTwips(window, 5790, 4170);
    QCOMPARE(window.size(), QSize(386, 278));
    // Reports the twips given, not 278 pixels times 15.
    QCOMPARE(twipsGeometry(window).size(), QSize(5790, 4170));
}

QTEST_MAIN(TestTwips)
#include "tst_twips.moc"
