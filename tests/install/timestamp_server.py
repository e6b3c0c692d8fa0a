"""A timestamp authority on this machine, for signing without the network: answers RFC 3161
requests posted over HTTP with `openssl ts -reply`, signed by the certificate and key given (the
certificate must be for time stamping alone, a critical extended key use).

Usage: python3 timestamp_server.py TSA_CERT TSA_KEY FOLDER
Listens on 127.0.0.1 at a free port and prints it on the first line; keeps its configuration and
serial number in FOLDER. Runs until stopped.
"""
import http.server
import os
import subprocess
import sys
import tempfile

CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {folder}/serial
signer_cert = {cert}
signer_key = {key}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
ess_cert_id_alg = sha256
"""


def main():
    if len(sys.argv) != 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    cert, key, folder = (os.path.abspath(arg) for arg in sys.argv[1:])
    config = os.path.join(folder, "tsa.cnf")
    with open(config, "w", encoding="utf-8") as out:
        out.write(CONFIG.format(folder=folder, cert=cert, key=key))
    with open(os.path.join(folder, "serial"), "w", encoding="utf-8") as out:
        out.write("01\n")

    class Authority(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            with tempfile.TemporaryDirectory() as scratch:
                query, reply = os.path.join(scratch, "query"), os.path.join(scratch, "reply")
                with open(query, "wb") as out:
                    out.write(self.rfile.read(int(self.headers.get("Content-Length", 0))))
                made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query,
                                       "-out", reply], capture_output=True, text=True)
                if made.returncode != 0:
                    sys.stderr.write(made.stderr)
                    self.send_error(500, "openssl ts -reply failed")
                    return
                with open(reply, "rb") as answer:
                    body = answer.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
