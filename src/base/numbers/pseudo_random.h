// The programs' pseudo-random numbers in [0, 1): a 24-bit linear
// congruential generator with a fixed initial state, so that the first value
// before any seeding is always the same (0.7055475), and seeding from the
// clock for the values that must differ from run to run.
#pragma once

namespace numbers {

class PseudoRandom {
public:
    float next();
    // Mixes the current time into the state.
    void seedFromClock();

    // The process's generator, as the windows share it.
    static PseudoRandom &shared();

private:
    unsigned state_ = 0x50000;
};

} // namespace numbers
