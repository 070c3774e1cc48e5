#pragma once

#include "CalibrationImport.h"
#include "IdentificationLayouts.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QTimer;
class QToolButton;

namespace platform {
class ListingBox;
}

namespace calibration {

class ParameterPathBox;
class RevisionPanel;
struct PanelReading;

// "Calibration Update": writes the calibration read from the controller
// before an upgrade into the parameter listing, beside the listing as it was
// loaded, with the identification of both in the revision panels.
class Calibration : public QDialog {
    Q_OBJECT
public:
    Calibration(ParameterPathBox& parTxt, QWidget* parent = nullptr);
    ~Calibration() override;

    // Logo, import and labels, before the window is shown. False when the
    // import could not be completed: the operator was told and the window
    // closed itself.
    bool load();

    bool scrollActive() const { return ScrollActive; }
    // OK saved the changed listing and showed its path in ParTxt.
    bool saved() const { return m_saved; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void on_CmdClose_clicked();
    void on_cmdOK_clicked();

private:
    // The import of the edition: false when a calibration name was missing.
    bool importCalibration();
    void FillRevisionPanels();
    void showPanels(const PanelReading& reading);
    void placePanels(bool shortPanels);
    void applyImport(const ImportPlan& plan);
    void showNames();
    void lockAfterMissingName();
    void showFirstFound();
    // The save question and the save; false when the update is abandoned.
    bool saveChangedListing();
    bool writeSaved(const QString& path);

    // Hold-to-scroll: a pass at once, then one every ScrollInterval until released.
    void holdScroll(int lines);
    void releaseScroll();
    void scrollPass();
    void unload();

    ParameterPathBox& m_parTxt;
    QGroupBox* Frame1;
    QGroupBox* Frame2;
    QLabel* Label1;
    QLabel* Label2;
    platform::ListingBox* RichTextBox1;
    platform::ListingBox* RichTextBox2;
    RevisionPanel* Frame4;
    RevisionPanel* Frame3;
    QToolButton* cmdUp;
    QToolButton* cmdOK;
    QToolButton* CmdClose;
    QToolButton* cmdDown;
    QLabel* Image1;
    QLabel* Image2;

    QTimer* m_scrollTimer;
    bool ScrollActive = false;
    int m_scrollLines = 0;
    // Where both listings show the first-found record once the window shows.
    int m_caret = 0;
    bool m_shownOnce = false;
    QString m_proposedName;
    // The layout the revision panels were read with; OK writes with it.
    Layout m_layout{};
    bool m_saved = false;
};

} // namespace calibration
