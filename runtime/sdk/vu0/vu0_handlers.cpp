// The SDK names of the VU0 library's functions.
#include "runtime/sdk/frame/sdk_groups.h"
#include "runtime/sdk/vu0/vu0_functions.h"

namespace {

constexpr NamedHandler kHandlers[] = {
    {"sceVu0AddVector", called_as_function<ps2_stubs::sceVu0AddVector>},
    {"sceVu0SubVector", called_as_function<ps2_stubs::sceVu0SubVector>},
    {"sceVu0MulVector", called_as_function<ps2_stubs::sceVu0MulVector>},
    {"sceVu0ScaleVector", called_as_function<ps2_stubs::sceVu0ScaleVector>},
    {"sceVu0ScaleVectorXYZ", called_as_function<ps2_stubs::sceVu0ScaleVectorXYZ>},
    {"sceVu0DivVector", called_as_function<ps2_stubs::sceVu0DivVector>},
    {"sceVu0DivVectorXYZ", called_as_function<ps2_stubs::sceVu0DivVectorXYZ>},
    {"sceVu0InterVector", called_as_function<ps2_stubs::sceVu0InterVector>},
    {"sceVu0InterVectorXYZ", called_as_function<ps2_stubs::sceVu0InterVectorXYZ>},
    {"sceVu0ClampVector", called_as_function<ps2_stubs::sceVu0ClampVector>},
    {"sceVu0CopyVector", called_as_function<ps2_stubs::sceVu0CopyVector>},
    {"sceVu0CopyVectorXYZ", called_as_function<ps2_stubs::sceVu0CopyVectorXYZ>},
    {"sceVu0Normalize", called_as_function<ps2_stubs::sceVu0Normalize>},
    {"sceVu0OuterProduct", called_as_function<ps2_stubs::sceVu0OuterProduct>},
    {"sceVu0InnerProduct", called_as_function<ps2_stubs::sceVu0InnerProduct>},
    {"sceVu0ecossin", called_as_function<ps2_stubs::sceVu0ecossin>},
    {"sceVu0FTOI0Vector", called_as_function<ps2_stubs::sceVu0FTOI0Vector>},
    {"sceVu0FTOI4Vector", called_as_function<ps2_stubs::sceVu0FTOI4Vector>},
    {"sceVu0ITOF0Vector", called_as_function<ps2_stubs::sceVu0ITOF0Vector>},
    {"sceVu0ITOF4Vector", called_as_function<ps2_stubs::sceVu0ITOF4Vector>},
    {"sceVu0ITOF12Vector", called_as_function<ps2_stubs::sceVu0ITOF12Vector>},
    {"sceVu0CopyMatrix", called_as_function<ps2_stubs::sceVu0CopyMatrix>},
    {"sceVu0TransposeMatrix", called_as_function<ps2_stubs::sceVu0TransposeMatrix>},
    {"sceVu0UnitMatrix", called_as_function<ps2_stubs::sceVu0UnitMatrix>},
    {"sceVu0ApplyMatrix", called_as_function<ps2_stubs::sceVu0ApplyMatrix>},
    {"sceVu0MulMatrix", called_as_function<ps2_stubs::sceVu0MulMatrix>},
    {"sceVu0TransMatrix", called_as_function<ps2_stubs::sceVu0TransMatrix>},
    {"sceVu0InversMatrix", called_as_function<ps2_stubs::sceVu0InversMatrix>},
    {"sceVu0RotMatrixX", called_as_function<ps2_stubs::sceVu0RotMatrixX>},
    {"sceVu0RotMatrixY", called_as_function<ps2_stubs::sceVu0RotMatrixY>},
    {"sceVu0RotMatrixZ", called_as_function<ps2_stubs::sceVu0RotMatrixZ>},
    {"sceVu0RotMatrix", called_as_function<ps2_stubs::sceVu0RotMatrix>},
    {"sceVu0CameraMatrix", called_as_function<ps2_stubs::sceVu0CameraMatrix>},
    {"sceVu0NormalLightMatrix", called_as_function<ps2_stubs::sceVu0NormalLightMatrix>},
    {"sceVu0LightColorMatrix", called_as_function<ps2_stubs::sceVu0LightColorMatrix>},
    {"sceVu0DropShadowMatrix", called_as_function<ps2_stubs::sceVu0DropShadowMatrix>},
    {"sceVu0ViewScreenMatrix", called_as_function<ps2_stubs::sceVu0ViewScreenMatrix>},
    {"sceVu0RotTransPers", called_as_function<ps2_stubs::sceVu0RotTransPers>},
    {"sceVu0RotTransPersN", called_as_function<ps2_stubs::sceVu0RotTransPersN>},
    {"sceVu0ClipScreen", called_as_function<ps2_stubs::sceVu0ClipScreen>},
    {"sceVu0ClipScreen3", called_as_function<ps2_stubs::sceVu0ClipScreen3>},
    {"sceVu0ClipAll", called_as_function<ps2_stubs::sceVu0ClipAll>},
};

} // namespace

// The table has internal linkage, so this span is the way other sources reach it. It can be called
// at any time, even from another file's static initialisers, because the table is constant data
// that exists before they run.
std::span<const NamedHandler> vu0_handlers() {
    // The span takes its length from the array, so adding or removing a row needs no count
    // changed. It points at the array itself and copies nothing.
    return kHandlers;
}
