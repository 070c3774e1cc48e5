#pragma once

#include <QColor>
#include <QString>
#include <array>

// What the programming window shows, as rules apart from its widgets: the
// path and port captions, the blinking status texts and the splitter-box
// animation. The window applies them to its controls.
namespace programming::displays {

// The back colours of the result labels and status texts.
inline const QColor White(0xFF, 0xFF, 0xFF);
inline const QColor Green(0x00, 0xFF, 0x00);
inline const QColor Red(0xFF, 0x00, 0x00);
inline const QColor Yellow(0xFF, 0xFF, 0x00);

// A result label's captions: before its step ran, while it runs, after it.
inline const QString NotRun = QStringLiteral("Esito");
inline const QString Running = QStringLiteral("RUN");
inline const QString Pass = QStringLiteral("PASS");
inline const QString Fail = QStringLiteral("FAIL");

// The status texts' design text, shown while an application runs.
inline const QString ApplicationRunning = QStringLiteral("APPLICATION RUNNING....");
// The progress label once an application was started.
inline const QString ApplicationStarted = QStringLiteral("Application running...");

// The listing boxes show a path of at most this many characters in full; a
// longer one as "..." and its last this many characters.
inline constexpr int PathShown = 50;

// "Com1  (38400,N,8,1) - 485 Address (05)": the address with at least two
// digits, a negative one with its sign before them.
QString portCaption(const QString& portNumber, const QString& settings, int deviceAddress);

// One tick of a blinking status text: bold text turns plain on white, plain
// text turns bold on `onColour`.
struct BlinkLook {
    bool bold;
    QColor back;
};
BlinkLook blinkTick(bool bold, const QColor& onColour);

// The CPU status text blinks green after a clean verify (or none), red after
// one that found differences.
QColor cpuBlinkColour(int operationError);
// The HV status text blinks green once the HV module answered; while it has
// not, yellow during the connection and red for any other text.
inline const QString ConnectingHv = QStringLiteral("Connecting HV Module...");
QColor hvBlinkColour(bool hvFault, const QString& text);

// The splitter-box drawing: eight path lines lit stage by stage over a cycle
// of eleven steps, and two hatched shapes that swap direction every fourth.
inline constexpr int PathLines = 8;
inline constexpr int LastAnimStep = 10;
inline constexpr int UpDiagonal = 4;
inline constexpr int DownDiagonal = 5;

struct AnimTick {
    std::array<bool, PathLines> shown; // Line0 .. Line7 after the tick
    int nextStep;                      // AnimStep after the tick
    bool swapHatch;                    // the shapes swap their hatching
};
// The tick that starts with AnimStep `step`.
AnimTick animTick(int step);
// The other hatch direction.
int otherHatch(int style);

} // namespace programming::displays
