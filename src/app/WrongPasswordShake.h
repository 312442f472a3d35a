#pragma once

namespace app {

// The shake of the password box after a wrong password: one tick every 10 ms, 15 ticks. The box's
// left margin in its row (at 96 DPI) after each tick, and what happens to its colour.
class WrongPasswordShake
{
public:
    static constexpr int RestMargin = 20;
    static constexpr int LastStep = 15;
    static constexpr int IntervalMs = 10;

    enum class Colour { Unchanged, Red, Normal };

    struct Tick
    {
        int margin = RestMargin;
        Colour colour = Colour::Unchanged;
        // The timer stops after this tick.
        bool last = false;
    };

    // The tick of the given step (1 to 15); any later step only stops the timer.
    static Tick tick(int step);
};

} // namespace app
