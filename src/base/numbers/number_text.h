#pragma once

#include <QString>

namespace numbers {

// The shortest decimal form of a single-precision value that reads back as
// the same value ("50", "33.333332", "0.7055475").
QString singleText(float value);

} // namespace numbers
