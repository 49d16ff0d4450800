#include "numbers/number_text.h"

#include <charconv>

namespace numbers {

QString singleText(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace numbers
