/*
 * Builds a throw-away TLS identity: it generates a P-256 key, fills in a version-3 X.509
 * certificate whose issuer is its own subject, adds subject alternative names, self-signs it with
 * SHA-256 and returns the certificate and key as PEM text. Every OpenSSL object is held in a
 * unique_ptr with its matching free function, so any step that fails and throws through check
 * still releases what was made. pem_of serialises one object through a memory BIO into a
 * std::string.
 */
#include "devbackend/self_signed.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vestrel::devbackend {
namespace {

// Binds an OpenSSL free function at compile time so one deleter template serves every handle type
// below.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("self-signed identity: ") + what);
}

std::string pem_of(const std::function<int(BIO*)>& write) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(bio && write(bio.get()) == 1, "PEM output");
  char* data = nullptr;
  // data points into the BIO's own buffer, so the string must copy it here, before bio is freed on
  // return.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TlsIdentity make_self_signed_identity() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  Certificate cert(X509_new());
  check(cert != nullptr, "certificate");
  // The version field counts from zero: 2 means X.509 v3, which the subject-alternative-name
  // extension needs.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Backdated 60 seconds so a verifier whose clock lags slightly still accepts it; 24 * 3600 =
  // 86400 seconds ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equals subject, making the certificate self-signed; this must follow the CN entry so
  // the copied name holds it.
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  Extension names(X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"));
  check(names && X509_add_ext(cert.get(), names.get(), -1) == 1, "subject alternative names");
  // Signing must come last: any change to the certificate after this would invalidate the
  // signature.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

  TlsIdentity identity;
  identity.certificate_pem = pem_of([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
  identity.private_key_pem = pem_of([&](BIO* bio) {
    // The null cipher arguments write the private key unencrypted.
    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return identity;
}

}  // namespace vestrel::devbackend
