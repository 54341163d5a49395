#pragma once
// The operator port of the desktop program: message boxes over the main window, and the main
// window's caption and cue list state.
//
// Threads: main thread only.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "support/OperatorPort.h"

namespace nv {

class WidgetOperator : public OperatorPort {
  public:
    std::optional<QString> InputQuery(const QString& title, const QString& prompt,
                                      const QString& initial) override;
    QStringList ChooseFiles(const FileQuestion& question) override;
    void SetCaption(const QString& caption) override;
    void SetCueListEnabled(bool enabled) override;

    // The window messages are shown over; until it exists they are centred on the screen.
    void SetWindow(QWidget* window) { window_ = window; }
    std::function<void(bool)> onCueListEnabled;
    // Runs before each message is shown (the splash stands on top of everything while the program
    // starts and would hide a message behind it).
    std::function<void()> beforeMessage;

    // "\n\r" and "\r" are the line breaks of our texts.
    static QString DisplayText(const QString& text);
    // "Caption|*.a;*.b|All|*.*" as a file dialog's filter list ("Caption (*.a *.b);;All (*)").
    static QString DialogFilter(const QString& pairs);

  protected:
    MsgButton ShowMessage(const OperatorMessage& message) override;

  private:
    QPointer<QWidget> window_;
};

}  // namespace nv
