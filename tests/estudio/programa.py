#!/usr/bin/python3
"""brenilla-estudio as a program: its command line, the folder it refuses,
its lock on the folder, its one line, and its end on a signal.

    programa.py BUILD_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

FUENTES = {
    "Roboto.ttf": "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
    "Sketch.ttf": "/usr/share/fonts/truetype/cabinsketch/CabinSketch-Regular.ttf",
    "Bebas.ttf": "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
}
fallos = []


def comprobar(cond, que):
    if not cond:
        fallos.append(que)
        print("FALLO: " + que, file=sys.stderr)


def correr(prog, args, cwd):
    r = subprocess.run([prog] + args, cwd=cwd, capture_output=True, timeout=30)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def main():
    # Loopback only: no proxy of the environment is asked.
    urllib.request.install_opener(urllib.request.build_opener(urllib.request.ProxyHandler({})))
    prog = os.path.join(os.path.abspath(sys.argv[1]), "brenilla-estudio")
    tmp = tempfile.mkdtemp(prefix="brenilla-estudio-programa-")
    carpeta = os.path.join(tmp, "portada")
    os.makedirs(os.path.join(carpeta, "fuentes"))
    for nombre, ruta in FUENTES.items():
        shutil.copyfile(ruta, os.path.join(carpeta, "fuentes", nombre))
    sin = os.path.join(tmp, "sin-fuentes")
    os.makedirs(os.path.join(sin, "fuentes"))
    shutil.copyfile(FUENTES["Roboto.ttf"], os.path.join(sin, "fuentes", "Roboto.ttf"))

    uso = "uso: brenilla-estudio [--puerto N] [CARPETA]\n"
    estado, salida, errores = correr(prog, ["--help"], tmp)
    comprobar(estado == 0 and salida.startswith(uso) and "--puerto N" in salida and errores == "", "--help")
    estado, salida, errores = correr(prog, ["--version"], tmp)
    comprobar(estado == 0 and salida.startswith("brenilla-estudio ") and errores == "", "--version")
    for args, mensaje in [
        (["--otra"], "opción desconocida: --otra"),
        (["--puerto"], "a --puerto le falta el número"),
        (["--puerto", "70000", carpeta], "puerto no válido: 70000 (de 0 a 65535)"),
        (["--puerto=x1", carpeta], "puerto no válido: x1 (de 0 a 65535)"),
        ([carpeta, sin], "sobra un argumento: " + sin),
    ]:
        estado, salida, errores = correr(prog, args, tmp)
        comprobar((estado, salida, errores) == (64, "", "brenilla-estudio: " + mensaje + "\n" + uso),
                  "%r: %r" % (args, (estado, salida, errores)))

    estado, salida, errores = correr(prog, [sin], tmp)
    comprobar((estado, salida, errores) == (1, "", "brenilla-estudio: la carpeta " + sin + " no sirve para una portada: "
                                            "falta la fuente ./fuentes/Sketch.ttf: no such file or directory\n"),
              "sin fuentes: %r" % ((estado, salida, errores),))
    estado, salida, errores = correr(prog, [os.path.join(tmp, "no-esta")], tmp)
    comprobar(estado == 1 and errores.startswith("brenilla-estudio: no se puede entrar en la carpeta "),
              "carpeta que no está: %r" % errores)

    # The studio itself, from inside its folder: one line, the page behind it.
    estudio = subprocess.Popen([prog], cwd=carpeta, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        linea = estudio.stdout.readline().decode()
        comprobar(linea.startswith("http://127.0.0.1:") and linea.endswith("\n"), "la línea: %r" % linea)
        url = linea.strip()
        clave = url.split("?clave=")[-1]
        comprobar(len(clave) == 32 and all(c in "0123456789abcdef" for c in clave), "la clave: %r" % clave)
        with urllib.request.urlopen(url, timeout=10) as r:
            comprobar(r.status == 200 and b'id="hallazgos"' in r.read(), "la página")
        try:
            urllib.request.urlopen(url.split("?")[0] + "estado", timeout=10)
            comprobar(False, "sin clave se sirvió")
        except urllib.error.HTTPError as e:
            comprobar(e.code == 403, "sin clave: %d" % e.code)
        # A second studio on the same folder, by another path to it.
        estado, salida, errores = correr(prog, ["."], carpeta)
        comprobar((estado, salida, errores) == (1, "", "brenilla-estudio: ya hay un estudio abierto en la carpeta .\n"),
                  "segundo estudio: %r" % ((estado, salida, errores),))
        # It leaves when asked.
        estudio.send_signal(signal.SIGTERM)
        try:
            estado = estudio.wait(timeout=30)
        except subprocess.TimeoutExpired:
            estado = "sigue"
        comprobar(estado == 0, "estado tras SIGTERM: %r" % estado)
        comprobar(estudio.stderr.read() == b"", "el estudio escribió en la salida de errores")
    finally:
        if estudio.poll() is None:
            estudio.kill()
            estudio.wait()
    comprobar(sorted(os.listdir(carpeta)) == ["fuentes"], "quedó en la carpeta: %r" % os.listdir(carpeta))
    # Once gone, the folder is free again; Ctrl-C ends it as well.
    # Right after its line, before it may have begun to listen.
    estudio = subprocess.Popen([prog, carpeta], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        comprobar(estudio.stdout.readline().startswith(b"http://127.0.0.1:"), "otra vez")
        estudio.send_signal(signal.SIGINT)
        try:
            comprobar(estudio.wait(timeout=30) == 0, "estado tras SIGINT")
        except subprocess.TimeoutExpired:
            comprobar(False, "SIGINT no lo acabó")
    finally:
        if estudio.poll() is None:
            estudio.kill()
            estudio.wait()
    shutil.rmtree(tmp)
    if fallos:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
