#pragma once
// An application object whose event delivery catches what a handler let escape, so one failed
// command is reported and the show goes on instead of ending the program.
//
// Threads: the application's thread.
#include <QString>
#include <exception>
#include <functional>

namespace nv {

template <class Base>
class GuardedApplication : public Base {
  public:
    using Base::Base;

    std::function<void(const QString&)> onException;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return Base::notify(receiver, event);
        } catch (const std::exception& e) {
            Report(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            Report(QStringLiteral("Unknown error"));
        }
        return false;
    }

  private:
    void Report(const QString& text) {
        if (onException) onException(text);
    }
};

}  // namespace nv
