#pragma once

#include "workflow/WindowControls.h"
#include "workflow/WorkflowContext.h"

#include <QWidget>

#include <memory>

namespace Ui {
class MainWindow;
}
class UsageGuideDialog;

// The program's one window. Its layout comes from MainWindow.ui; this class
// binds the controls' events to the handlers and lets the handlers reach the
// controls.
class MainWindow final : public QWidget, public WindowControls {
    Q_OBJECT
public:
    MainWindow(GlobalTexts& globals, const Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    QString gameFolderText() const override;
    void setGameFolderText(const QString& text) override;
    QString chosenTrack() const override;
    void clearTracks() override;
    void appendTrack(const QString& name) override;
    void setCurrentTrackIndex(int index) override;
    int currentMp3Row() const override;
    int appendMp3Row() override;
    void setMp3RowText(int row, const QString& text) override;
    QString mp3RowText(int row) const override;
    void setProgress(int percent) override;

private:
    void bindEvents();
    void showUsageGuide();

    std::unique_ptr<Ui::MainWindow> m_ui;
    WorkflowContext m_context;
    UsageGuideDialog* m_usageGuide = nullptr;
};
