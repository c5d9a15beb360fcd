/*
 * Builds the form, then attaches it to the view; control events fired during construction reach no
 * handler.
 */
#include "tests/core/form/FormRig.h"

namespace tavrine::test {

FormRig::FormRig(const FormRigOptions& options)
    : ProgramRig(options), form(state, view, timer, files, regional) {
    view.form = &form;
}

} // namespace tavrine::test
