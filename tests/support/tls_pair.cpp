/*
 * Runs a complete TLS session in memory. One OpenSSL client and one server each read from and
 * write to memory BIOs, and pump moves whatever one end wrote into the other's input while
 * recording it as flights. The constructor makes a self-signed certificate, pins both contexts to
 * one protocol version, wires the client's key log and any ALPN, then steps both handshakes until
 * they finish. send, clientUpdatesKeys and closes each act on one end and then pump. tcpFramesOf
 * turns the recorded flights into TCP frames.
 */
#include "support/tls_pair.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace testsupport {

// Owns the OpenSSL objects of one pair. The BIOs are not freed here because SSL_set_bio hands them
// to the SSL objects, and SSL_free releases them.
struct TlsPair::State {
    SSL_CTX *clientContext = nullptr, *serverContext = nullptr;
    SSL *client = nullptr, *server = nullptr;
    BIO *clientIn = nullptr, *clientOut = nullptr, *serverIn = nullptr, *serverOut = nullptr;
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    std::string alpn;

    ~State()
    {
        SSL_free(client);
        SSL_free(server);
        SSL_CTX_free(clientContext);
        SSL_CTX_free(serverContext);
        EVP_PKEY_free(key);
        X509_free(certificate);
    }
};

namespace {

// The key log callback receives only the SSL, so the string is found through the context's app
// data, set to &keyLog_ in the constructor.
std::string *keyLogOf(const SSL *ssl)
{
    return static_cast<std::string *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
}

// The client's list is length-prefixed: one length byte, then that many bytes, so at advances by 1
// + in[at]. With "\x02h2\x08http/1.1", "h2" is checked at 0 and "http/1.1" at 3.
int chooseAlpn(SSL *, const unsigned char **out, unsigned char *outLength, const unsigned char *in,
               unsigned int inLength, void *wanted)
{
    const std::string &name = *static_cast<std::string *>(wanted);
    for (unsigned int at = 0; at < inLength; at += 1 + in[at]) {
        if (std::string_view(reinterpret_cast<const char *>(in + at + 1), in[at]) == name) {
            *out = in + at + 1;
            *outLength = in[at];
            return SSL_TLSEXT_ERR_OK;
        }
    }
    // No match: the server sends no ALPN answer and the handshake goes on without one.
    return SSL_TLSEXT_ERR_NOACK;
}

} // namespace

TlsPair::TlsPair(const TlsOptions &options) : state_(std::make_unique<State>())
{
    State &s = *state_;
    s.key = EVP_EC_gen("P-256");
    s.certificate = X509_new();
    X509_set_version(s.certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(s.certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(s.certificate), 0);
    // Valid from now for 86400 seconds, i.e. one day.
    X509_gmtime_adj(X509_getm_notAfter(s.certificate), 86400);
    X509_set_pubkey(s.certificate, s.key);
    X509_NAME *name = X509_get_subject_name(s.certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("media.example.test"),
                               -1, -1, 0);
    // Issuer equals subject and the certificate is signed with its own key, so it is self-signed.
    X509_set_issuer_name(s.certificate, name);
    X509_sign(s.certificate, s.key, EVP_sha256());

    s.clientContext = SSL_CTX_new(TLS_client_method());
    s.serverContext = SSL_CTX_new(TLS_server_method());
    for (SSL_CTX *context : {s.clientContext, s.serverContext}) {
        // The minimum and maximum are equal, so both ends can only negotiate options.version.
        SSL_CTX_set_min_proto_version(context, options.version);
        SSL_CTX_set_max_proto_version(context, options.version);
        if (!options.cipher.empty()) {
            // TLS 1.3 suites and TLS 1.2 cipher lists are set through separate OpenSSL calls.
            if (options.version == TLS1_3_VERSION)
                SSL_CTX_set_ciphersuites(context, options.cipher.c_str());
            else
                SSL_CTX_set_cipher_list(context, options.cipher.c_str());
        }
    }
    SSL_CTX_set_app_data(s.clientContext, &keyLog_);
    SSL_CTX_set_keylog_callback(s.clientContext,
                                [](const SSL *ssl, const char *line) { *keyLogOf(ssl) += std::string(line) + "\n"; });
    SSL_CTX_use_certificate(s.serverContext, s.certificate);
    SSL_CTX_use_PrivateKey(s.serverContext, s.key);
    s.alpn = options.alpn;
    if (!s.alpn.empty()) {
        // ALPN wire form is one length byte followed by the name, so "h2" becomes "\x02h2". Only
        // this one protocol is offered.
        std::string wire(1, static_cast<char>(s.alpn.size()));
        wire += s.alpn;
        SSL_CTX_set_alpn_protos(s.clientContext, reinterpret_cast<const unsigned char *>(wire.data()),
                                static_cast<unsigned>(wire.size()));
        SSL_CTX_set_alpn_select_cb(s.serverContext, chooseAlpn, &s.alpn);
    }

    s.client = SSL_new(s.clientContext);
    s.server = SSL_new(s.serverContext);
    // Sets the server name indication the client sends in its hello.
    SSL_set_tlsext_host_name(s.client, "media.example.test");
    s.clientIn = BIO_new(BIO_s_mem());
    s.clientOut = BIO_new(BIO_s_mem());
    s.serverIn = BIO_new(BIO_s_mem());
    s.serverOut = BIO_new(BIO_s_mem());
    SSL_set_bio(s.client, s.clientIn, s.clientOut);
    SSL_set_bio(s.server, s.serverIn, s.serverOut);
    SSL_set_connect_state(s.client);
    SSL_set_accept_state(s.server);
    // Each round is a client step, a pump, a server step and a pump. A handshake that never
    // finishes stops after ten rounds with handshaken_ still false.
    for (int round = 0; round < 10 && !handshaken_; ++round) {
        SSL_do_handshake(s.client);
        pump();
        SSL_do_handshake(s.server);
        pump();
        handshaken_ = SSL_is_init_finished(s.client) && SSL_is_init_finished(s.server);
    }
    // The server's tickets, read by the client.
    char scratch[256];
    // The server's read lets it write what it still owes, the pump carries it over and the
    // client's read consumes it, so these bytes form a server flight before any application data.
    SSL_read(s.server, scratch, sizeof scratch);
    pump();
    SSL_read(s.client, scratch, sizeof scratch);
    pump();
}

TlsPair::~TlsPair() = default;

// Repeats whole passes until one moves nothing. Bytes from the same end as the last flight are
// appended to it, so consecutive writes from one end form one flight.
void TlsPair::pump()
{
    State &s = *state_;
    for (bool moved = true; moved;) {
        moved = false;
        for (bool fromClient : {true, false}) {
            BIO *out = fromClient ? s.clientOut : s.serverOut;
            BIO *in = fromClient ? s.serverIn : s.clientIn;
            char *data = nullptr;
            const long length = BIO_get_mem_data(out, &data);
            if (length <= 0)
                continue;
            Bytes bytes(data, data + length);
            // Empties the output buffer so the same bytes are never delivered or recorded twice.
            BIO_reset(out);
            BIO_write(in, bytes.data(), static_cast<int>(bytes.size()));
            if (!flights_.empty() && flights_.back().fromClient == fromClient)
                flights_.back().bytes.insert(flights_.back().bytes.end(), bytes.begin(), bytes.end());
            else
                flights_.push_back({fromClient, std::move(bytes)});
            moved = true;
        }
    }
}

// One end writes, the other reads all of it (so that it answers what the
// records ask of it, a key update say).
void TlsPair::send(bool fromClient, std::string_view bytes)
{
    SSL *writer = fromClient ? state_->client : state_->server;
    SSL *reader = fromClient ? state_->server : state_->client;
    SSL_write(writer, bytes.data(), static_cast<int>(bytes.size()));
    pump();
    // The buffer is 1024 bytes larger than the message. Reading until SSL_read returns 0 or less
    // drains everything, and the next pump carries any answer the reader wrote.
    std::string sink(bytes.size() + 1024, '\0');
    while (SSL_read(reader, sink.data(), static_cast<int>(sink.size())) > 0) {
    }
    pump();
}

void TlsPair::clientUpdatesKeys()
{
    // NOT_REQUESTED leaves the server's own keys alone; the handshake call makes the client
    // actually write the KeyUpdate message.
    SSL_key_update(state_->client, SSL_KEY_UPDATE_NOT_REQUESTED);
    SSL_do_handshake(state_->client);
    pump();
}

void TlsPair::closes(bool fromClient)
{
    SSL_shutdown(fromClient ? state_->client : state_->server);
    pump();
}

std::string TlsPair::negotiatedCipher() const
{
    // The cipher as the client negotiated it; both ends share the session.
    return SSL_get_cipher_name(state_->client);
}

std::vector<Bytes> tcpFramesOf(const std::vector<Flight> &flights, const Endpoint &client, const Endpoint &server,
                               std::size_t segment)
{
    std::vector<Bytes> frames;
    // The server starts 4096 bytes below 2^32, so any server data past 4096 bytes makes its
    // sequence numbers wrap to small values.
    std::uint32_t clientSequence = 1000, serverSequence = 0xFFFFF000; // the server's wraps around
    const Framing ethernet;
    for (const Flight &flight : flights) {
        // Each flight is cut into pieces of at most segment bytes: 3000 bytes with a segment of
        // 1400 gives 1400, 1400 and 200.
        for (std::size_t at = 0; at < flight.bytes.size(); at += segment) {
            const ByteSpan piece = ByteSpan(flight.bytes).subspan(at, std::min(segment, flight.bytes.size() - at));
            if (flight.fromClient) {
                frames.push_back(
                    tcpSegment(ethernet, client, server, clientSequence, kAck | kPush, piece, serverSequence));
                // Each segment acknowledges the other end's current sequence; unsigned addition
                // wraps modulo 2^32.
                clientSequence += static_cast<std::uint32_t>(piece.size());
            } else {
                frames.push_back(
                    tcpSegment(ethernet, server, client, serverSequence, kAck | kPush, piece, clientSequence));
                serverSequence += static_cast<std::uint32_t>(piece.size());
            }
        }
    }
    return frames;
}

} // namespace testsupport
