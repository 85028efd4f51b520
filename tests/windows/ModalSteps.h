#pragma once
// The modal dialogs a test expects, answered in order through their widgets:
// while the object lives, every dialog shown through ui::execModal is handed
// to the next queued step (a dialog of another class, or one with no step
// left, fails the test).

#include "platform/ui/ModalDialog.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <deque>
#include <functional>

namespace tavro::test {

class ModalSteps {
public:
    ModalSteps()
    {
        ui::setModalDriver([this](QDialog& d) { run(d); });
    }
    ~ModalSteps() { ui::setModalDriver({}); }
    ModalSteps(const ModalSteps&) = delete;
    ModalSteps& operator=(const ModalSteps&) = delete;

    template <class D>
    void then(std::function<void(D&)> step)
    {
        steps_.push_back([step](QDialog& d) {
            auto* dialog = dynamic_cast<D*>(&d);
            ASSERT_NE(dialog, nullptr) << "unexpected dialog " << d.objectName().toStdString();
            step(*dialog);
        });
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
