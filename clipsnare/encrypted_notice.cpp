#include "clipsnare/encrypted_notice.h"

#include "config/setting_keys.h"

namespace clipsnare {

std::optional<QString> EncryptedNotice::noticeFor(const QString &host)
{
    if (config::ReadSettingNumber(config::SettingKey::EncryptedNotice) == 0 || told_.contains(host))
        return std::nullopt;
    told_.insert(host); // over TLS and QUIC alike: the user needs to hear it once
    return QStringLiteral("%1 is reached over an encrypted connection: its videos cannot be caught here.").arg(host);
}

} // namespace clipsnare
