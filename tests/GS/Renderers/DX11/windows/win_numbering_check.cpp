// The Direct3D values the selectors are written in, against the toolchain's own Direct3D 11 and 12
// headers: a wrong number fails the Windows build.
#include <d3d11.h>
#include <d3d12.h>

#include "GS/Renderers/DX11/D3D11Defs.h"
#include "GS/Renderers/DX11/D3DTFXSelectors.h"

namespace {

// Each header gives its constants enum types of their own, hence the two template parameters and
// the casts to int before comparing. Agreement with both means that one stored number can be
// handed to either API without translation. Being constexpr, it runs inside static_assert, so a
// mismatch stops compilation and nothing is left to run.
template <typename A, typename B> constexpr bool both(int ours, A d3d11, B d3d12) {
    return ours == static_cast<int>(d3d11) && ours == static_cast<int>(d3d12);
}

using namespace D3D;
// The blend factors count from 1, so Zero is 1 and One is 2. A field left at 0 is therefore no
// valid factor.
static_assert(both(Blend::Zero, D3D11_BLEND_ZERO, D3D12_BLEND_ZERO));
static_assert(both(Blend::One, D3D11_BLEND_ONE, D3D12_BLEND_ONE));
static_assert(both(Blend::SrcColor, D3D11_BLEND_SRC_COLOR, D3D12_BLEND_SRC_COLOR));
static_assert(both(Blend::InvSrcColor, D3D11_BLEND_INV_SRC_COLOR, D3D12_BLEND_INV_SRC_COLOR));
static_assert(both(Blend::SrcAlpha, D3D11_BLEND_SRC_ALPHA, D3D12_BLEND_SRC_ALPHA));
static_assert(both(Blend::InvSrcAlpha, D3D11_BLEND_INV_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA));
static_assert(both(Blend::DestAlpha, D3D11_BLEND_DEST_ALPHA, D3D12_BLEND_DEST_ALPHA));
static_assert(both(Blend::InvDestAlpha, D3D11_BLEND_INV_DEST_ALPHA, D3D12_BLEND_INV_DEST_ALPHA));
static_assert(both(Blend::DestColor, D3D11_BLEND_DEST_COLOR, D3D12_BLEND_DEST_COLOR));
static_assert(both(Blend::InvDestColor, D3D11_BLEND_INV_DEST_COLOR, D3D12_BLEND_INV_DEST_COLOR));
// The numbering has a gap before this pair: InvDestColor is 10 but BlendFactor is 14, so these
// values cannot be had by counting on from the previous ones.
static_assert(both(Blend::BlendFactor, D3D11_BLEND_BLEND_FACTOR, D3D12_BLEND_BLEND_FACTOR));
static_assert(both(Blend::InvBlendFactor, D3D11_BLEND_INV_BLEND_FACTOR, D3D12_BLEND_INV_BLEND_FACTOR));
static_assert(both(Blend::Src1Color, D3D11_BLEND_SRC1_COLOR, D3D12_BLEND_SRC1_COLOR));
static_assert(both(Blend::InvSrc1Color, D3D11_BLEND_INV_SRC1_COLOR, D3D12_BLEND_INV_SRC1_COLOR));
static_assert(both(Blend::Src1Alpha, D3D11_BLEND_SRC1_ALPHA, D3D12_BLEND_SRC1_ALPHA));
static_assert(both(Blend::InvSrc1Alpha, D3D11_BLEND_INV_SRC1_ALPHA, D3D12_BLEND_INV_SRC1_ALPHA));
static_assert(both(BlendOp::Add, D3D11_BLEND_OP_ADD, D3D12_BLEND_OP_ADD));
static_assert(both(BlendOp::Subtract, D3D11_BLEND_OP_SUBTRACT, D3D12_BLEND_OP_SUBTRACT));
static_assert(both(BlendOp::RevSubtract, D3D11_BLEND_OP_REV_SUBTRACT, D3D12_BLEND_OP_REV_SUBTRACT));
static_assert(both(BlendOp::Min, D3D11_BLEND_OP_MIN, D3D12_BLEND_OP_MIN));
static_assert(both(BlendOp::Max, D3D11_BLEND_OP_MAX, D3D12_BLEND_OP_MAX));
// Direct3D 12 spells these with COMPARISON_FUNC but keeps the numbers, from Never at 1 to Always
// at 8. Less, LessEqual and NotEqual have no assertion here.
static_assert(both(Compare::Never, D3D11_COMPARISON_NEVER, D3D12_COMPARISON_FUNC_NEVER));
static_assert(both(Compare::Equal, D3D11_COMPARISON_EQUAL, D3D12_COMPARISON_FUNC_EQUAL));
static_assert(both(Compare::Greater, D3D11_COMPARISON_GREATER, D3D12_COMPARISON_FUNC_GREATER));
static_assert(both(Compare::GreaterEqual, D3D11_COMPARISON_GREATER_EQUAL, D3D12_COMPARISON_FUNC_GREATER_EQUAL));
static_assert(both(Compare::Always, D3D11_COMPARISON_ALWAYS, D3D12_COMPARISON_FUNC_ALWAYS));
// Keep is 1 and Zero is 2, so StencilOp::Zero and Blend::Zero are different numbers and cannot
// stand in for each other.
static_assert(both(StencilOp::Keep, D3D11_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP));
static_assert(both(StencilOp::Zero, D3D11_STENCIL_OP_ZERO, D3D12_STENCIL_OP_ZERO));
static_assert(both(StencilOp::Replace, D3D11_STENCIL_OP_REPLACE, D3D12_STENCIL_OP_REPLACE));
static_assert(both(Address::Wrap, D3D11_TEXTURE_ADDRESS_WRAP, D3D12_TEXTURE_ADDRESS_MODE_WRAP));
static_assert(both(Address::Clamp, D3D11_TEXTURE_ADDRESS_CLAMP, D3D12_TEXTURE_ADDRESS_MODE_CLAMP));
// A filter is a set of bits: 0x10 for linear minification, 0x4 for magnification and 0x1 for mips.
// Point for all three is 0 and linear for all three is 0x15.
static_assert(both(Filter::MinMagMipPoint, D3D11_FILTER_MIN_MAG_MIP_POINT, D3D12_FILTER_MIN_MAG_MIP_POINT));
static_assert(both(Filter::MinMagMipLinear, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D12_FILTER_MIN_MAG_MIP_LINEAR));
// The mixed filters are built by OR from the single bits, which checks each bit as well as the
// sum: 0x10 | 0x4 is 0x14, and the next two give 0x5 and 0x11.
static_assert(both(Filter::MinLinear | Filter::MagLinear, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
                   D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT));
static_assert(both(Filter::MagLinear | Filter::MipLinear, D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR,
                   D3D12_FILTER_MIN_POINT_MAG_MIP_LINEAR));
static_assert(both(Filter::MinLinear | Filter::MipLinear, D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR,
                   D3D12_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR));
// Exact equality is meant: a literal with too few digits would round to a neighbouring float and
// fail.
static_assert(kFloat32Max == D3D11_FLOAT32_MAX);
// Formats need one comparison only, since both APIs take the same DXGI_FORMAT enum.
static_assert(D3D11::Format::R8G8B8A8_Uint == DXGI_FORMAT_R8G8B8A8_UINT);
static_assert(D3D11::Format::R16G16_Uint == DXGI_FORMAT_R16G16_UINT);
static_assert(D3D11::Format::R32G32_Float == DXGI_FORMAT_R32G32_FLOAT);
static_assert(D3D11::Format::R32_Float == DXGI_FORMAT_R32_FLOAT && D3D11::Format::R32_Uint == DXGI_FORMAT_R32_UINT);

} // namespace
