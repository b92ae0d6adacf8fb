/*
 * Keeps one PEM certificate as a constant string built into the library and hands out a reference
 * to it, so reading it needs no file at run time and cannot fail on a missing one. A change to the
 * text has to be made in the service's certificate file as well.
 */
#include "service_plugin/Frame/TestCertificate.h"

namespace kvo {

// The string is made on the first call and lives until the program ends, so a caller may keep the
// reference. C++ makes the initialisation of a local static thread-safe, so first calls from
// several threads get the same object. Adjacent literals join with nothing between them, hence the
// "\n" that closes each line.
const QString& TestCertificatePem()
{
    // The same text as the local service's certificate file; a test keeps the two equal.
    static const QString pem =
        QStringLiteral("-----BEGIN CERTIFICATE-----\n"
                       "MIIDXTCCAkWgAwIBAgIUM7JpjEptCehfdqIZYfRTmsjEBPswDQYJKoZIhvcNAQEL\n"
                       "BQAwLzESMBAGA1UEAwwJbG9jYWxob3N0MRkwFwYDVQQKDBBZTVIgdGVzdCBzZXJ2\n"
                       "aWNlMCAXDTI2MTIxMzIxMzkzNloYDzIwNTQwNDMwMjEzOTM2WjAvMRIwEAYDVQQD\n"
                       "DAlsb2NhbGhvc3QxGTAXBgNVBAoMEFlNUiB0ZXN0IHNlcnZpY2UwggEiMA0GCSqG\n"
                       "SIb3DQEBAQUAA4IBDwAwggEKAoIBAQDFsDO9mHychH0EmmFXwfSLC/3Flklo8eVT\n"
                       "Fite4UmtCJJPgsf8UxD7kIJhR9yGUGIwOOsP6lyYL4ECMbnTx38w6aq+vLZZSAmH\n"
                       "YsnQqFpWcehdxJRBxKYjdw6SnzG3FbQPyj6sxQHxsjCq+smLe+BC92E9dp/PhJRy\n"
                       "dozSHHZ3bqmZKdT1aG4JlfXzKanQJ55waV0caW7YieV+lLTFr8UlZUhg35De7DZ3\n"
                       "esJfSpm9UjsSYKvIoUBjegP2aL5iPXw8q99DWyQYIdETEhwViGqEzkFFhgV5O6Ka\n"
                       "OppgQ2dP/bA5gnKVkaZKvZ1G1IEF38PYliym9noKNNFpzpb6QXApAgMBAAGjbzBt\n"
                       "MB0GA1UdDgQWBBSUz0Bo1z6nG95IoZ+re4ZnPQh3MDAfBgNVHSMEGDAWgBSUz0Bo\n"
                       "1z6nG95IoZ+re4ZnPQh3MDAPBgNVHRMBAf8EBTADAQH/MBoGA1UdEQQTMBGCCWxv\n"
                       "Y2FsaG9zdIcEfwAAATANBgkqhkiG9w0BAQsFAAOCAQEALfBQV6Ov9GsNCbmBZic9\n"
                       "pvPF3TT8S4LXCrBAqHlkbtedIrk+RqN/xG6UFTSVIE6iwWjUYUtHC6EcS8DKCTX3\n"
                       "R4TV8EhyqKib/FcseD811Qk0Z86KGAZo5Gdzwu2qOarRPJVW4LSS/m0Kf46LaoP/\n"
                       "rzgX5nZ8Pz2YQrmam9ewoopwsWvtKHzmGob/8pJCj+HD0+vpsi3k7mHlilRPqUzy\n"
                       "D/iv+PAMyo5oABgmWxeEHwzb/X5RdL5F810l0ApvZaICTETjs+BgOFEtzAnfrEgy\n"
                       "VzyWDYRJlsbBBaqtocgHkZ+5De7/D8KwdOW96G01ObY9M/VXbGrdj9hK7LMf3VZx\n"
                       "BA==\n"
                       "-----END CERTIFICATE-----\n");
    return pem;
}

} // namespace kvo
