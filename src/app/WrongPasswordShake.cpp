#include "app/WrongPasswordShake.h"

#include <array>

namespace app {

namespace {
// Left margin after steps 1 to 14: -2, -2, +2 x4, -2 x2, -1 x2, +1 x3, -1 from the rest margin.
constexpr std::array<int, 14> kMargins = {18, 16, 18, 20, 22, 24, 22, 20, 19, 18, 19, 20, 21, 20};
} // namespace

WrongPasswordShake::Tick WrongPasswordShake::tick(int step)
{
    if (step == 1)
        return {kMargins[0], Colour::Red, false};
    if (step > 1 && step < LastStep)
        return {kMargins[std::size_t(step - 1)], Colour::Unchanged, false};
    return {RestMargin, Colour::Normal, true};
}

} // namespace app
