// Page functions the client calls, and the controls of the local pages.
// The client's bridge is window.jsinterop, defined once "jsinteropReady" fired.
'use strict';

var panelMessages = {
  msgNotFreeAsset: 'This asset is not free: it can be bought on the community site.'
};

function panelStatus(text) {
  var s = document.getElementById('status');
  if (s) s.textContent = text;
}

function ShowProgressBar() {
  var bar = document.getElementById('progress');
  if (bar) bar.hidden = false;
}

function HideProgressBar() {
  var bar = document.getElementById('progress');
  if (bar) bar.hidden = true;
}

function UpdateUploadDialog(state) {
  var texts = { started: 'Publishing...', done: 'Published.', failed: 'Publishing failed.',
                deleteDone: 'Deleted.', deleteFailed: 'The asset could not be deleted.' };
  if (state !== 'started') HideProgressBar();
  panelStatus(texts[state] || String(state));
}

function HandleMessage(id) {
  panelStatus(panelMessages[id] || String(id));
}

function SetMemberName(name) {
  var m = document.getElementById('member');
  if (m) m.textContent = name;
}

function LogoutDone() {
  SetMemberName('');
  panelStatus('Signed out.');
}

function panelShowAccount() {
  var api = window.jsinterop;
  SetMemberName(api.IsSignedIn() ? api.AccountName() : '');
  var signIn = document.getElementById('signin');
  var signOut = document.getElementById('signout');
  if (signIn) signIn.hidden = api.IsSignedIn();
  if (signOut) signOut.hidden = !api.IsSignedIn();
}

function panelField(id) {
  var e = document.getElementById(id);
  return e ? e.value : '';
}

function panelWire() {
  var api = window.jsinterop;
  var on = function (id, handler) {
    var e = document.getElementById(id);
    if (e) e.addEventListener('click', function (ev) { ev.preventDefault(); handler(); });
  };
  on('signin', function () { api.openLoginWindow(); });
  on('signout', function () { api.DoLogout(); });
  on('home', function () { api.NavigateTo(0); });
  on('mycorner', function () { api.NavigateTo(1); });
  on('publish', function () {
    api.PublishToGalleryButtonClicked();
    var gallery = document.getElementById('gallery');
    api.FennicAPIPublish(panelField('name'), '', panelField('category'), panelField('description'),
                         panelField('tags'), gallery && !gallery.checked ? '0' : '1');
  });
  var gallery = document.getElementById('gallery');
  if (gallery)
    gallery.addEventListener('change', function () { api.PublishToGalleryChecked(gallery.checked ? '1' : '0'); });
  on('download', function () { api.DownloadMyFile(panelField('asset')); });
  on('saveas', function () { api.DownloadMyFile(panelField('asset'), true); });
  on('delete', function () { api.DeleteAsset(panelField('asset')); });
  panelShowAccount();
  api.GetShotsFilePaths().then(function (paths) {
    var list = document.getElementById('shots');
    if (!list) return;
    paths.split(';').filter(Boolean).forEach(function (p) {
      var img = document.createElement('img');
      img.src = 'file://' + p;
      img.width = 96;
      list.appendChild(img);
    });
  });
}

if (window.jsinteropReady) panelWire();
else window.addEventListener('jsinteropReady', panelWire);
