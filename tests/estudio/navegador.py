#!/usr/bin/python3
"""brenilla-estudio's page in a real headless browser, over its DevTools protocol.

Types the five answers, picks the colour, uploads a photo, waits for the
preview and the findings, makes the cover and the PDF, downloads them, and
compares the cover's bytes with what brenilla makes from respuestas.txt in the
same folder; a text file uploaded as the picture is refused on the page.

    navegador.py BUILD_DIR SOURCE_DIR [SCREENSHOT.png]

Exit 77 (skipped) only when the browser is not installed.
"""
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

NAVEGADOR = "/usr/lib/chromium/chromium-headless-shell"
FUENTES = {
    "Roboto.ttf": "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
    "Sketch.ttf": "/usr/share/fonts/truetype/cabinsketch/CabinSketch-Regular.ttf",
    "Bebas.ttf": "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
}


def fallar(que):
    print("FALLO: " + que, file=sys.stderr)
    sys.exit(1)


def esperar(cond, que, plazo=20.0):
    fin = time.monotonic() + plazo
    while time.monotonic() < fin:
        v = cond()
        if v:
            return v
        time.sleep(0.05)
    fallar("no llegó a tiempo: " + que)


class Pagina:
    """One page target of the browser, driven over its websocket."""

    def __init__(self, ws):
        self.ws = ws
        self.n = 0

    def llamar(self, metodo, **params):
        self.n += 1
        self.ws.send(json.dumps({"id": self.n, "method": metodo, "params": params}))
        while True:
            m = json.loads(self.ws.recv())
            if m.get("id") == self.n:
                if "error" in m:
                    fallar(metodo + ": " + json.dumps(m["error"]))
                return m.get("result", {})

    def js(self, expr):
        r = self.llamar("Runtime.evaluate", expression=expr, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in r:
            fallar("js: " + expr + ": " + json.dumps(r["exceptionDetails"]))
        return r["result"].get("value")

    def escribir(self, campo, texto):
        self.js("(() => { const e = document.getElementById(%s); e.focus(); e.select(); })()" % json.dumps(campo))
        self.llamar("Input.insertText", text=texto)

    def subir(self, ruta):
        raiz = self.llamar("DOM.getDocument")["root"]["nodeId"]
        nodo = self.llamar("DOM.querySelector", nodeId=raiz, selector="#imagen")["nodeId"]
        self.llamar("DOM.setFileInputFiles", files=[ruta], nodeId=nodo)

    def vistas(self):
        return int(self.js("Number(document.body.dataset.vistas || 0)"))

    def descargar(self, enlace):
        b64 = self.js(
            "fetch(document.getElementById(%s).href).then(r => r.arrayBuffer()).then(b => {"
            " let s = ''; const u = new Uint8Array(b);"
            " for (let i = 0; i < u.length; i += 8192) s += String.fromCharCode.apply(null, u.subarray(i, i + 8192));"
            " return btoa(s); })" % json.dumps(enlace))
        return base64.b64decode(b64)


def main():
    # Loopback only: no proxy of the environment is asked.
    urllib.request.install_opener(urllib.request.build_opener(urllib.request.ProxyHandler({})))
    if len(sys.argv) < 3:
        fallar("uso: navegador.py BUILD SOURCE [CAPTURA.png]")
    build, fuente = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    captura = sys.argv[3] if len(sys.argv) > 3 else None
    if not os.access(NAVEGADOR, os.X_OK):
        print("SKIP: " + NAVEGADOR + " is not installed")
        return 77
    import websocket  # python3-websocket: required once the browser is there

    tmp = tempfile.mkdtemp(prefix="brenilla-estudio-")
    carpeta = os.path.join(tmp, "portada")
    os.makedirs(os.path.join(carpeta, "fuentes"))
    for nombre, ruta in FUENTES.items():
        shutil.copyfile(ruta, os.path.join(carpeta, "fuentes", nombre))
    shutil.copytree(os.path.join(fuente, "ejemplo", "imagenes"), os.path.join(carpeta, "imagenes"))
    foto = os.path.join(tmp, "montanas.png")
    shutil.copyfile(os.path.join(fuente, "ejemplo", "imagenes", "montanas.png"), foto)
    texto = os.path.join(tmp, "notas.txt")
    with open(texto, "w") as f:
        f.write("esto no es una imagen\n")

    # Answers no field can show as they are: a CR LF line end, bytes that are
    # not UTF-8, a colour that is not one of the letters.
    ruta = os.path.join(carpeta, "respuestas.txt")
    with open(ruta, "wb") as f:
        f.write(b"Viejo\nSub\r\nAut\xf1or\nEd\nx\n")
    estudio = subprocess.Popen([os.path.join(build, "brenilla-estudio"), carpeta], stdout=subprocess.PIPE)
    navegador = None
    try:
        url = estudio.stdout.readline().decode().strip()
        if not url.startswith("http://127.0.0.1:") or "/?clave=" not in url or len(url.split("clave=")[1]) < 32:
            fallar("la línea del estudio: " + repr(url))

        datos = os.path.join(tmp, "perfil-navegador")
        navegador = subprocess.Popen(
            [NAVEGADOR, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--remote-debugging-port=0", "--user-data-dir=" + datos, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        activo = os.path.join(datos, "DevToolsActivePort")
        esperar(lambda: os.path.exists(activo) and open(activo).read().count("\n") >= 1, "DevToolsActivePort")
        puerto = open(activo).read().split("\n")[0]
        lista = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % puerto))
        destino = [t for t in lista if t.get("type") == "page"][0]
        p = Pagina(websocket.create_connection(destino["webSocketDebuggerUrl"], timeout=60))
        p.llamar("Page.enable")
        p.llamar("Runtime.enable")
        p.llamar("Emulation.setDeviceMetricsOverride", width=1400, height=1000, deviceScaleFactor=1, mobile=False)
        p.llamar("Page.navigate", url=url)
        esperar(lambda: p.js("document.readyState === 'complete' && !!document.getElementById('vista')"), "la página")
        esperar(lambda: p.vistas() >= 1, "la primera vista")
        if p.js("location.search") != "":
            fallar("la clave sigue en la barra de direcciones")

        # Shown as such, and kept byte for byte while another field is edited.
        if p.js("document.getElementById('color').selectedOptions[0].id") != "color-otro" or \
                p.js("document.getElementById('color-otro').hidden"):
            fallar("el color x no sale como otro")
        for campo, intacto in [("titulo", False), ("subtitulo", True), ("autor", True), ("editorial", False)]:
            if p.js("document.getElementById('%s').classList.contains('intacto')" % campo) != intacto:
                fallar("el campo %s no dice si se guarda tal cual" % campo)
        antes = p.vistas()
        p.escribir("titulo", "Nuevo")
        esperar(lambda: open(ruta, "rb").read() == b"Nuevo\nSub\r\nAut\xf1or\nEd\nx\n", "solo el título cambiado")
        esperar(lambda: p.vistas() > antes, "la vista tras el título")

        # The five answers, typed; the colour picked.
        respuestas = {
            "titulo": "El faro <i>del</i> norte",
            "subtitulo": "Una novela",
            "autor": "Marta Ortega",
            "editorial": "Ediciones del Faro",
        }
        antes = p.vistas()
        for campo, valor in respuestas.items():
            p.escribir(campo, valor)
        p.js("(() => { const s = document.getElementById('color'); s.value = 'V';"
             " s.dispatchEvent(new Event('change')); })()")
        esperar(lambda: p.vistas() > antes, "la vista tras las respuestas")
        esperado = "".join(v + "\n" for v in respuestas.values()) + "V\n"
        esperar(lambda: os.path.exists(ruta) and open(ruta, encoding="utf-8").read() == esperado, "respuestas.txt")

        # A line feed is refused on the page, and nothing saved.
        p.js("document.getElementById('autor').focus()")
        p.llamar("Input.insertText", text="a\nb")
        time.sleep(0.5)
        if open(ruta, encoding="utf-8").read() != esperado:
            fallar("un salto de línea pasó a respuestas.txt")
        if not p.js("!document.getElementById('aviso-respuestas').hidden"):
            fallar("la página no dijo por qué no tomó el salto de línea")
        p.escribir("autor", "Marta Ortega")
        esperar(lambda: open(ruta, encoding="utf-8").read() == esperado, "respuestas.txt de nuevo")

        # The photo.
        antes = p.vistas()
        p.subir(foto)
        esperar(lambda: os.path.exists(os.path.join(carpeta, "imagen.png")), "imagen.png")
        with open(foto, "rb") as a, open(os.path.join(carpeta, "imagen.png"), "rb") as b:
            if a.read() != b.read():
                fallar("imagen.png no es la foto subida")
        esperar(lambda: p.vistas() > antes, "la vista tras la foto")
        hallazgos = p.js("[...document.querySelectorAll('#hallazgos li')].map(l => [l.dataset.gravedad, l.textContent])")
        if not hallazgos or any(g not in ("error", "aviso", "nota") for g, _ in hallazgos):
            fallar("los hallazgos: " + repr(hallazgos))
        if not any("montanas" in t or "imagen.png" in t for _, t in hallazgos):
            fallar("ningún hallazgo habla de la imagen: " + repr(hallazgos))
        if not p.js("document.getElementById('vista').src.startsWith('data:image/png;base64,')"):
            fallar("la vista no es un PNG")
        if not p.js("document.getElementById('vista').complete && document.getElementById('vista').naturalWidth === 620"):
            fallar("la vista no se decodificó en el navegador")
        if p.js("document.querySelectorAll('#hallazgos li *').length") != 0:
            fallar("un hallazgo se mostró como HTML")
        if not any("<i>" in t for _, t in hallazgos):
            fallar("el título no sale como texto en los hallazgos: " + repr(hallazgos))
        if captura:
            png = p.llamar("Page.captureScreenshot", format="png")["data"]
            with open(captura, "wb") as f:
                f.write(base64.b64decode(png))

        # A text file as the picture: refused on the page, imagen.png kept.
        p.subir(texto)
        error = esperar(lambda: p.js("(() => { const e = document.getElementById('error-imagen');"
                                     " return e.hidden ? '' : e.textContent; })()"), "el rechazo del texto")
        if "notas.txt" not in error or "no se puede cargar" not in error:
            fallar("el rechazo dice: " + error)
        with open(foto, "rb") as a, open(os.path.join(carpeta, "imagen.png"), "rb") as b:
            if a.read() != b.read():
                fallar("imagen.png cambió con el texto")

        # The cover and the PDF, downloaded.
        p.js("document.getElementById('portada').click()")
        esperar(lambda: p.js("!document.getElementById('descargar-portada').hidden"), "el enlace de la portada")
        portada = p.descargar("descargar-portada")
        p.js("document.getElementById('pdf').click()")
        esperar(lambda: p.js("!document.getElementById('descargar-pdf').hidden"), "el enlace del PDF")
        pdf = p.descargar("descargar-pdf")
        if not pdf.startswith(b"%PDF-"):
            fallar("el PDF descargado no es un PDF")
        errores = p.js("document.getElementById('error-ficheros').textContent")
        if errores:
            fallar("error en los ficheros: " + errores)

        # brenilla itself, in the same folder, from the answers the page saved.
        os.rename(os.path.join(carpeta, "brenilla.png"), os.path.join(tmp, "del-estudio.png"))
        with open(ruta, "rb") as entrada:
            subprocess.run([os.path.join(build, "brenilla")], cwd=carpeta, stdin=entrada,
                           stdout=subprocess.DEVNULL, check=True)
        with open(os.path.join(carpeta, "brenilla.png"), "rb") as f:
            if f.read() != portada:
                fallar("la portada descargada no es la que brenilla hace con respuestas.txt")
    finally:
        if navegador:
            try:
                os.killpg(navegador.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            navegador.wait()
        estudio.send_signal(signal.SIGTERM)
        try:
            estado = estudio.wait(timeout=30)
        except subprocess.TimeoutExpired:
            estudio.kill()
            estudio.wait()
            estado = "sigue tras SIGTERM"
    if estado != 0:
        fallar("el estudio acabó con estado %r" % (estado,))
    sobras = [n for n in os.listdir(carpeta) if n.startswith(".")]
    if sobras:
        fallar("quedaron temporales: " + repr(sobras))
    shutil.rmtree(tmp)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
