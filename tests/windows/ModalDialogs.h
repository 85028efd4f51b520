#pragma once
// The modal dialogs a window opens, answered in order through their widgets
// (ui::execModal hands each to the next scripted step).

#include "platform/ui/ModalDialog.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <deque>
#include <functional>

namespace tavro::test {

class ModalDialogs {
public:
    ModalDialogs()
    {
        ui::setModalDriver([this](QDialog& d) { run(d); });
    }
    ~ModalDialogs() { ui::setModalDriver({}); }
    ModalDialogs(const ModalDialogs&) = delete;
    ModalDialogs& operator=(const ModalDialogs&) = delete;

    template <class D>
    void then(std::function<void(D&)> step)
    {
        steps_.push_back([step](QDialog& d) {
            auto* dialog = dynamic_cast<D*>(&d);
            ASSERT_NE(dialog, nullptr) << "unexpected dialog " << d.objectName().toStdString();
            step(*dialog);
        });
    }
    // A dialog of that class closed with Cancel.
    template <class D>
    void cancel()
    {
        then<D>([](D& d) { d.reject(); });
    }
    bool allShown() const { return steps_.empty(); }
    int shown = 0;

private:
    void run(QDialog& d)
    {
        ++shown;
        if (steps_.empty()) {
            ADD_FAILURE() << "no answer for " << d.objectName().toStdString();
            return;
        }
        auto step = steps_.front();
        steps_.pop_front();
        step(d);
    }
    std::deque<std::function<void(QDialog&)>> steps_;
};

}  // namespace tavro::test
