#pragma once

#include <QWidget>

namespace programming {

// A rectangle drawn with a hatched fill: the modules of the splitter-box
// drawing. Fill styles by their classic numbers: 4 up-diagonal, 5
// down-diagonal.
class HatchShape : public QWidget {
    Q_OBJECT
public:
    HatchShape(QWidget* parent, int fillStyle);

    int fillStyle() const { return m_fillStyle; }
    void setFillStyle(int style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_fillStyle;
};

} // namespace programming
