'use strict';
// The studio's page: every request goes to the server that served it (the
// key travels in its cookie), and every text from the server is shown as
// text, never as markup.
(() => {
  const $ = (id) => document.getElementById(id);
  const CAMPOS = ['titulo', 'subtitulo', 'autor', 'editorial'];
  const COLORES = ['N', 'R', 'V', 'A', 'M'];
  const editados = new Set();
  let espera = null;
  let guardado = Promise.resolve();
  let vistaEnCurso = null;

  const mostrar = (id, texto) => { const e = $(id); e.textContent = texto || ''; e.hidden = !texto; };

  async function pedir(ruta, opciones) {
    const r = await fetch(ruta, Object.assign({ credentials: 'same-origin', cache: 'no-store' }, opciones || {}));
    let j = null;
    try { j = await r.json(); } catch (e) { j = null; }
    if (!r.ok) {
      const err = new Error((j && j.error) || ('el servidor respondió ' + r.status));
      err.estado = r.status;
      throw err;
    }
    return j;
  }

  const post = (ruta, datos) => pedir(ruta, { method: 'POST', body: datos });

  function ponerRespuestas(resp) {
    for (const c of CAMPOS) {
      const e = $(c);
      e.value = resp[c].texto;
      e.classList.toggle('intacto', resp[c].intacto);
      e.title = resp[c].intacto ? 'lleva bytes que el campo no muestra tal cual (un retorno de carro, bytes que no son UTF-8): se guardan como están hasta que lo edite' : '';
    }
    const color = resp.color.texto;
    const sel = $('color');
    if (!resp.color.intacto && COLORES.includes(color)) {
      $('color-otro').hidden = true;
      sel.value = color;
    } else {
      const otro = $('color-otro');
      otro.hidden = false;
      otro.textContent = 'otro' + (color ? ' (' + color + ')' : '');
      otro.selected = true;
    }
  }

  function ponerLista(id, lista, vacia) {
    const sel = $(id);
    while (sel.options.length > 1) sel.remove(1);
    sel.options[0].textContent = vacia;
    for (const e of lista) {
      const o = document.createElement('option');
      o.value = String(e.i);
      o.dataset.nombre = e.nombre;
      o.textContent = e.nombre;
      sel.appendChild(o);
    }
  }

  function ponerEstado(j) {
    ponerLista('imagenes', j.imagenes, j.imagenes.length ? '—' : '(imagenes/ vacía)');
    ponerLista('perfil', j.perfiles, 'sRGB (sin perfil)');
    $('estado-imagen').textContent = j.imagen
      ? 'La portada usa imagen.png' + (j.anterior ? '; la anterior está en imagen.anterior.png.' : '.')
      : 'Sin imagen.png: la portada sortea una de imagenes/.';
    $('descargar-portada').hidden = !j.portada;
    $('descargar-pdf').hidden = !j.pdf;
  }

  async function cargar() {
    const j = await pedir('estado');
    ponerRespuestas(j.respuestas);
    ponerEstado(j);
  }

  function guardar() {
    const datos = new URLSearchParams();
    for (const c of editados) datos.set(c, $(c).value);
    if (!editados.size) return Promise.resolve();
    return post('respuestas', datos).then((j) => {
      for (const c of editados) if (c !== 'color') $(c).classList.remove('intacto');
      if (editados.has('color')) $('color-otro').hidden = true;
      mostrar('aviso-respuestas', '');
      return j;
    });
  }

  function marcar(n) {
    for (const s of $('marcas').children) s.classList.toggle('activa', s.dataset.n === String(n));
  }

  function ponerHallazgos(j) {
    $('vista').src = j.vista;
    $('recuento').textContent = j.recuento;
    const ul = $('hallazgos');
    const marcas = $('marcas');
    ul.replaceChildren();
    marcas.replaceChildren();
    for (const h of j.hallazgos) {
      const li = document.createElement('li');
      li.dataset.gravedad = h.gravedad;
      li.dataset.n = String(h.n);
      li.textContent = h.n + '. ' + h.gravedad + ': ' + h.mensaje;
      if (h.x !== undefined) {
        const s = document.createElement('span');
        s.dataset.n = String(h.n);
        s.style.left = h.x + 'px';
        s.style.top = h.y + 'px';
        marcas.appendChild(s);
        li.addEventListener('mouseenter', () => marcar(h.n));
        li.addEventListener('mouseleave', () => marcar(-1));
      }
      ul.appendChild(li);
    }
  }

  async function revisar() {
    if (vistaEnCurso) vistaEnCurso.abort();
    const control = new AbortController();
    vistaEnCurso = control;
    $('trabajando').hidden = false;
    try {
      const j = await pedir('vista', { signal: control.signal });
      if (vistaEnCurso !== control) return;
      ponerHallazgos(j);
      mostrar('fallo', '');
      document.body.dataset.vistas = String(Number(document.body.dataset.vistas || 0) + 1);
    } catch (e) {
      if (control.signal.aborted || e.estado === 409) return;
      mostrar('fallo', 'La vista no se pudo hacer: ' + e.message);
    } finally {
      if (vistaEnCurso === control) { $('trabajando').hidden = true; vistaEnCurso = null; }
    }
  }

  // Saves the answers edited and reviews again, about 300 ms after the last change.
  function cambio() {
    clearTimeout(espera);
    espera = setTimeout(() => {
      guardado = guardado.then(guardar).then(revisar, (e) => mostrar('aviso-respuestas', e.message));
    }, 300);
  }

  async function accion(promesa, error) {
    mostrar(error, '');
    try {
      ponerEstado(await promesa);
      await revisar();
    } catch (e) {
      mostrar(error, e.message);
    }
  }

  function subir(fichero) {
    const datos = new FormData();
    datos.append('imagen', fichero, fichero.name);
    return accion(post('imagen', datos), 'error-imagen');
  }

  function montar() {
    for (const c of CAMPOS) {
      const e = $(c);
      // A line feed cannot be part of an answer: brenilla reads one line each.
      e.addEventListener('beforeinput', (ev) => {
        if (ev.data && /[\r\n]/.test(ev.data)) {
          ev.preventDefault();
          mostrar('aviso-respuestas', 'Una respuesta no puede llevar un salto de línea: brenilla lee una línea por respuesta.');
        }
      });
      e.addEventListener('input', () => { editados.add(c); cambio(); });
    }
    $('color').addEventListener('change', () => { editados.add('color'); cambio(); });
    $('respuestas').addEventListener('submit', (ev) => ev.preventDefault());
    $('imagen').addEventListener('change', () => { const f = $('imagen').files[0]; if (f) subir(f); $('imagen').value = ''; });
    const zona = $('soltar');
    zona.addEventListener('dragover', (ev) => { ev.preventDefault(); zona.classList.add('encima'); });
    zona.addEventListener('dragleave', () => zona.classList.remove('encima'));
    zona.addEventListener('drop', (ev) => {
      ev.preventDefault();
      zona.classList.remove('encima');
      if (ev.dataTransfer.files[0]) subir(ev.dataTransfer.files[0]);
    });
    $('imagenes').addEventListener('change', () => {
      const o = $('imagenes').selectedOptions[0];
      if (!o || !o.value) return;
      accion(post('imagen/elegir', new URLSearchParams({ i: o.value, nombre: o.dataset.nombre })), 'error-imagen');
    });
    $('subir-perfil').addEventListener('change', async () => {
      const f = $('subir-perfil').files[0];
      $('subir-perfil').value = '';
      if (!f) return;
      const datos = new FormData();
      datos.append('perfil', f, f.name);
      mostrar('error-ficheros', '');
      try {
        ponerEstado(await post('perfil', datos));
        for (const o of $('perfil').options) if (o.dataset.nombre === 'perfil.icc') o.selected = true;
      } catch (e) {
        mostrar('error-ficheros', e.message);
      }
    });
    $('quitar-imagen').addEventListener('click', () => accion(post('imagen/quitar', new URLSearchParams()), 'error-imagen'));
    const fichero = (boton, ruta, enlace, datos) => $(boton).addEventListener('click', async () => {
      mostrar('error-ficheros', '');
      $(boton).disabled = true;
      try {
        await guardado;
        await post(ruta, datos());
        const a = $(enlace);
        a.href = a.getAttribute('download') + '?v=' + Date.now();
        a.hidden = false;
      } catch (e) {
        mostrar('error-ficheros', e.message);
      } finally {
        $(boton).disabled = false;
      }
    });
    fichero('portada', 'portada', 'descargar-portada', () => new URLSearchParams());
    fichero('pdf', 'pdf', 'descargar-pdf', () => {
      const o = $('perfil').selectedOptions[0];
      return o && o.value ? new URLSearchParams({ i: o.value, nombre: o.dataset.nombre }) : new URLSearchParams();
    });
  }

  // The key is in the cookie now: the address bar no longer shows it.
  if (location.search) history.replaceState(null, '', location.pathname);
  montar();
  cargar().then(revisar).catch((e) => mostrar('fallo', 'El estudio no responde: ' + e.message));
})();
