#!/bin/sh
# Builds the test PKI in folder $1 with openssl: a root CA, an intermediate
# CA and P-256/SHA-256 server certificates for "localhost" (valid, expired,
# revoked), stapled OCSP answers for the valid and the revoked one, and a
# second root that nobody trusts.
set -eu
dir=$1
cd "$dir"

cat > ca.cnf <<'CNF'
[ca]
default_ca = ca_default
[ca_default]
dir = .
database = index.txt
serial = serial
new_certs_dir = issued
default_md = sha256
policy = policy_any
unique_subject = no
copy_extensions = none
default_days = 2
[policy_any]
commonName = supplied
[req]
distinguished_name = req_dn
prompt = no
[req_dn]
CN = unused
[root_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[inter_ext]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[server_ext]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }
root() {
    key "$1"
    openssl req -config ca.cnf -new -x509 -sha256 -days 2 -key "$1.key" -subj "/CN=$2" \
        -extensions root_ext -out "$1.pem"
}

root root "Tarvanel Test Root"
root other "Untrusted Test Root"

mkdir -p issued
: > index.txt
echo 1000 > serial

# issue NAME SUBJECT ISSUER EXTENSIONS [openssl ca options...]
issue() {
    name=$1 subject=$2 issuer=$3 ext=$4
    shift 4
    key "$name"
    openssl req -config ca.cnf -new -sha256 -key "$name.key" -subj "/CN=$subject" -out "$name.csr"
    openssl ca -config ca.cnf -batch -notext -cert "$issuer.pem" -keyfile "$issuer.key" \
        -extensions "$ext" -in "$name.csr" -out "$name.pem" "$@" 2>/dev/null
}

issue inter "Tarvanel Test Intermediate" root inter_ext
issue good localhost inter server_ext
issue expired localhost inter server_ext -startdate 20200101000000Z -enddate 20210101000000Z
issue revoked localhost inter server_ext
issue stranger localhost other server_ext

openssl ca -config ca.cnf -cert inter.pem -keyfile inter.key -revoke revoked.pem 2>/dev/null

ocsp() {
    openssl ocsp -index index.txt -rsigner inter.pem -rkey inter.key -CA inter.pem \
        -issuer inter.pem -cert "$1.pem" -ndays 1 -respout "$1.ocsp" >/dev/null 2>&1
}
ocsp good
ocsp revoked
