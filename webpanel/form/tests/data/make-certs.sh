#!/bin/sh
# Regenerates the TLS fixtures of the web panel form's tests (run in this
# folder): a test certificate authority, a server certificate it signed and a
# self-signed server certificate, both for 127.0.0.1 and localhost.
set -eu
days=36500
san="subjectAltName=IP:127.0.0.1,DNS:localhost"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days $days \
  -subj "/CN=Web panel test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout ca.key -out ca.pem
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
  -keyout leaf.key -out leaf.csr
printf '%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > leaf.ext
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days $days -extfile leaf.ext -out leaf.pem
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days $days -subj "/CN=127.0.0.1" \
  -addext "$san" -addext "extendedKeyUsage=serverAuth" -keyout self.key -out self.pem
rm -f leaf.csr leaf.ext ca.srl ca.key
