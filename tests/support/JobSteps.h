#pragma once

#include "DeviceJob.h"

#include <functional>

// A device job's windows for tests: each step runs what the test gives it;
// a step left empty opens nothing and changes nothing.
class JobSteps : public shell::DeviceJobWindows {
public:
    using Step = std::function<void(QWidget& mainForm)>;

    Step customers;
    Step check;
    Step program;

    void showCustomers(QWidget& mainForm) override { run(customers, mainForm); }
    void checkBootloader(QWidget& mainForm) override { run(check, mainForm); }
    void showProgramForm(QWidget& mainForm) override { run(program, mainForm); }

private:
    static void run(const Step& step, QWidget& mainForm) {
        if (step)
            step(mainForm);
    }
};
