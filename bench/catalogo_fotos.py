#!/usr/bin/python3
"""A catalogue of the pictures a production folder holds, made by python3-pil:

  catalogo_fotos.py BASE.jpg CARPETA FILAS > catalogo.csv

BASE.jpg is the benchmarks' photo-like picture (build/bench/hacer_foto); in
CARPETA it writes 12 MP phone photos (4032 x 3024, three of them stored
sideways or upside down with Exif orientations 6, 8 and 3, one taken upright),
24 MP camera photos (6000 x 4000 and 4000 x 6000), two A4 scans at 300 dpi
(2480 x 3508 PNG) and two web pictures (1280 x 720 JPEG, 800 x 600 PNG). On
standard output, a catalogue of FILAS rows taking them in turn, with long and
short Spanish authors and imprints, the five colours and two #RRGGBB.
"""
import csv
import os
import random
import sys

from PIL import Image


def fotos(base, d):
    azar = random.Random(2027)  # the same pictures every time

    def foto(ancho, alto, giro=0):
        # The base picture stretched to the size, a little grain over it,
        # then turned as a camera that stores it sideways would.
        im = base.resize((ancho, alto), Image.Resampling.BICUBIC)
        grano = Image.frombytes("L", (ancho, alto), azar.randbytes(ancho * alto)).convert("RGB")
        im = Image.blend(im, grano, 0.04)
        return im.rotate(giro, expand=True) if giro else im

    def jpeg(im, nombre, orientacion=1):
        exif = Image.Exif()
        if orientacion != 1:
            exif[0x0112] = orientacion
        im.save(os.path.join(d, nombre), quality=90, exif=exif.tobytes())

    # Phones: the upright scene as the sensor stored it, the tag saying how
    # to turn it back (6: 90 degrees clockwise, 8: counter-clockwise, 3: 180).
    jpeg(foto(4032, 3024), "movil-1.jpg")
    jpeg(foto(3024, 4032), "movil-vertical.jpg")
    jpeg(foto(3024, 4032, 90), "movil-6.jpg", 6)
    jpeg(foto(3024, 4032, -90), "movil-8.jpg", 8)
    jpeg(foto(4032, 3024, 180), "movil-3.jpg", 3)
    jpeg(foto(6000, 4000), "camara-1.jpg")
    jpeg(foto(4000, 6000), "camara-2.jpg")
    # A scan: a page of paper with a picture printed on it.
    hoja = Image.new("RGB", (2480, 3508), (246, 243, 236))
    hoja.paste(foto(2000, 1500), (240, 700))
    hoja.save(os.path.join(d, "escaneo-1.png"))
    hoja.paste(foto(2000, 2600), (240, 450))
    hoja.save(os.path.join(d, "escaneo-2.png"))
    jpeg(foto(1280, 720), "web-1.jpg")
    foto(800, 600).save(os.path.join(d, "web-2.png"))


TITULOS = ["La vida es sueño", "Luces de bohemia", "La Regenta", "Rimas y leyendas", "Fortunata y Jacinta",
           "Campos de Castilla", "El sí de las niñas", "Don Juan Tenorio", "La casa de Bernarda Alba",
           "Niebla", "Marianela", "El alcalde de Zalamea", "Tirano Banderas", "Pepita Jiménez",
           "Historia de una escalera", "Cañas y barro", "La barraca", "El lazarillo de Tormes"]
AUTORES = ["Pedro Calderón de la Barca", "Ramón María del Valle-Inclán", "Leopoldo Alas «Clarín»",
           "Gustavo Adolfo Bécquer", "Benito Pérez Galdós", "Antonio Machado", "Leandro Fernández de Moratín",
           "José Zorrilla", "Federico García Lorca", "Miguel de Unamuno", "Juan Valera", "Anónimo",
           "Emilia Pardo Bazán", "Vicente Blasco Ibáñez", "Antonio Buero Vallejo", "Rosalía de Castro"]
EDITORIALES = ["Ediciones del Faro", "Biblioteca de Clásicos Españoles de la Real Academia",
               "Cátedra", "Editorial Castalia y Compañía de Libreros Asociados", "Alba",
               "Espasa", "Ediciones de la Muy Noble y Muy Leal Ciudad de Salamanca"]
COLORES = ["N", "R", "V", "A", "M", "N", "R", "V", "A", "M", "#7A1F5C", "#1F6F5C"]
IMAGENES = ["movil-1.jpg", "movil-6.jpg", "camara-1.jpg", "escaneo-1.png", "movil-8.jpg", "web-1.jpg",
            "movil-vertical.jpg", "camara-2.jpg", "movil-3.jpg", "escaneo-2.png", "web-2.png"]


def main(a):
    base, carpeta, filas = Image.open(a[0]).convert("RGB"), a[1], int(a[2])
    os.makedirs(carpeta, exist_ok=True)
    fotos(base, carpeta)
    w = csv.writer(sys.stdout, lineterminator="\n")
    w.writerow(["titulo", "subtitulo", "autor", "editorial", "color", "imagen"])
    for i in range(filas):
        w.writerow([TITULOS[i % len(TITULOS)], "Edición anotada", AUTORES[i % len(AUTORES)],
                    EDITORIALES[i % len(EDITORIALES)], COLORES[i % len(COLORES)],
                    os.path.join(os.path.basename(carpeta), IMAGENES[i % len(IMAGENES)])])


if __name__ == "__main__":
    main(sys.argv[1:])
