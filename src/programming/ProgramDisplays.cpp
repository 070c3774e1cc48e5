/*
 * Pure display rules for the programming window: port caption, blink looks and colours, and the
 * splitter-box animation. Each takes the current state and returns what to show, and the window's
 * timer handlers apply the result.
 */
#include "ProgramDisplays.h"

namespace programming::displays {

QString portCaption(const QString& portNumber, const QString& settings, int deviceAddress) {
    // Pads the magnitude and then adds the sign: -5 gives "-05", 7 gives "07" and 123 stays "123".
    QString address = QString::number(qAbs(deviceAddress)).rightJustified(2, QLatin1Char('0'));
    if (deviceAddress < 0)
        address.prepend(QLatin1Char('-'));
    return QStringLiteral("Com%1  (%2) - 485 Address (%3)").arg(portNumber, settings, address);
}

BlinkLook blinkTick(bool bold, const QColor& onColour) {
    if (bold)
        return {false, White};
    return {true, onColour};
}

QColor cpuBlinkColour(int operationError) {
    return operationError == 0 ? Green : Red;
}

QColor hvBlinkColour(bool hvFault, const QString& text) {
    if (!hvFault)
        return Green;
    return text == ConnectingHv ? Yellow : Red;
}

AnimTick animTick(int step) {
    // The first and last step at which each line is lit.
    static constexpr std::array<std::pair<int, int>, PathLines> Lit{
        {{1, 4}, {2, 5}, {2, 5}, {3, 6}, {3, 6}, {4, 7}, {4, 7}, {4, 7}}};
    AnimTick tick{};
    for (int k = 0; k < PathLines; ++k)
        tick.shown[k] = step >= Lit[k].first && step <= Lit[k].second;
    tick.nextStep = step + 1;
    // Step 10 is last: the next step would be 11, so all lines hide and the cycle wraps to 0.
    if (tick.nextStep > LastAnimStep) {
        tick.shown.fill(false);
        tick.nextStep = 0;
    }
    // True when the next step is 4, 8, or 0 after the wrap, so the hatches swap three times per
    // cycle.
    tick.swapHatch = tick.nextStep % 4 == 0;
    return tick;
}

int otherHatch(int style) {
    return style == UpDiagonal ? DownDiagonal : UpDiagonal;
}

} // namespace programming::displays
