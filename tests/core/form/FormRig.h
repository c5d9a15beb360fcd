// MainForm on a fake window, with a real settings file and log in a temporary folder and the
// receiver simulator on a pseudo-terminal behind every COM name.
#pragma once

#include "core/form/MainForm.h"
#include "tests/core/form/FakeMainFormView.h"
#include "tests/support/ProgramRig.h"

namespace tavrine::test {

using FormRigOptions = ProgramRigOptions;

class FormRig : public ProgramRig {
public:
    explicit FormRig(const FormRigOptions& options = {});

    FakeMainFormView view;
    FakeOneShotTimer timer;
    MainForm form;
};

} // namespace tavrine::test
