#include "platform/crypto_lifetime.h"

#include <openssl/crypto.h>

namespace platform {

void keepCryptoStateUntilExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace platform
