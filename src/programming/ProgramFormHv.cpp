// The programming window's HV column during the HV module phase of a run.
#include "BootOperations.h"
#include "CommPort.h"
#include "HatchShape.h"
#include "HvConnection.h"
#include "OptionBox.h"
#include "ProgramDisplays.h"
#include "ProgramFormNEW.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

namespace programming {

// The HV column's controls as the phase sees them.
class HvColumn : public HvDisplay {
public:
    // Keeps a reference to the form. The column lives on HvModulePhase's stack, so it never
    // outlives the form.
    explicit HvColumn(ProgramFormNEW& form) : f(form) {}

    void setStatusText(const QString& text) override { f.TextOperationHV->setText(text); }
    void setStatusVisible(bool visible) override { f.TextOperationHV->setVisible(visible); }
    // Gives the same look blinkTick produces when it turns bold text plain: not bold, on white,
    // for both the Base and Window roles.
    void setStatusPlain() override {
        QFont font = f.TextOperationHV->font();
        font.setBold(false);
        f.TextOperationHV->setFont(font);
        QPalette p = f.TextOperationHV->palette();
        p.setColor(QPalette::Base, displays::White);
        p.setColor(QPalette::Window, displays::White);
        f.TextOperationHV->setPalette(p);
    }
    void setOperationText(const QString& text) override { f.OperationHV->setText(text); }
    void setBarVisible(bool visible) override { f.PBarOperationHV->setVisible(visible); }
    void setPortCaption(const QString& caption) override { f.ComPortHV->setText(caption); }
    // HvFault holds -1 for a fault and 0 otherwise. on_Timer3_timeout tests it against 0 to pick
    // the blink colour.
    void setHvFault(bool fault) override { f.HvFault = fault ? -1 : 0; }
    void setBlinking(bool on) override { switchTimer(*f.Timer3, on); }
    void setAnimating(bool on) override { switchTimer(*f.Timer2, on); }
    void hidePath() override {
        for (QWidget* line : f.Line)
            line->hide();
    }
    void setStartEnabled(bool enabled) override { f.StartCommand->setEnabled(enabled); }
    void setExitEnabled(bool enabled) override { f.ExitCommand->setEnabled(enabled); }
    void setControllerTouched() override { f.ControllerTouched = -1; }
    bool flashTicked() const override { return f.CheckFlashHV->isChecked(); }
    bool runTicked() const override { return f.CheckRunHV->isChecked(); }
    QString result(HvStep step) const override { return label(step).text(); }

    // Any step other than FlashEraseHV maps to the program result label.
    QLabel& label(HvStep step) const {
        return step == HvStep::FlashEraseHV ? *f.EsitoFlashEraseHV : *f.EsitoFlashProgramHV;
    }

private:
    static void switchTimer(QTimer& timer, bool on) {
        if (on)
            timer.start();
        else
            timer.stop();
    }

    ProgramFormNEW& f;
};

void ProgramFormNEW::HvModulePhase() {
    // The waits below let window events run: no press may start a second
    // use of the port meanwhile.
    const QScopedValueRollback<bool> busy(m_portBusy, true);
    HvColumn column(*this);
    // Each HV step the connection asks for runs through RunStep with that step's result label, its
    // erase or program kind, and the matching boot operation.
    HvConnection(MSComm1, column, [&](HvStep step) {
        if (step == HvStep::FlashEraseHV)
            RunStep(column.label(step), StepKind::Erase, [this] { Boot.FlashEraseHV(); });
        else
            RunStep(column.label(step), StepKind::Program, [this] { Boot.FlashProgramHV(); });
    }).run();
}

} // namespace programming
