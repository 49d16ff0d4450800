#include "numbers/pseudo_random.h"

#include <QDateTime>

namespace numbers {

float PseudoRandom::next()
{
    state_ = (state_ * 1140671485u + 12820163u) & 0xFFFFFFu;
    return static_cast<float>(state_) / 16777216.0f;
}

void PseudoRandom::seedFromClock()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    state_ = (state_ ^ static_cast<unsigned>(ms) ^ static_cast<unsigned>(ms >> 24)) & 0xFFFFFFu;
}

PseudoRandom &PseudoRandom::shared()
{
    static PseudoRandom generator;
    return generator;
}

} // namespace numbers
