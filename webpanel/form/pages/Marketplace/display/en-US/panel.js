// Page functions the client calls, and the controls of the local pages.
// The client's bridge is window.jsinterop, defined once "jsinteropReady" fired.
'use strict';

var panelMessages = {
  msgNotFreeAsset: 'This asset is not free: it can be bought on the community site.',
  msgAssetRunning: 'This capture is still being computed by the service: open it once it is ready.',
  msgAssetFailed: 'The service could not compute this capture: there is nothing to open.',
  msgNoCaptureFile: 'This asset holds no capture file that could be opened.',
  msgDownloadFailed: 'The capture could not be downloaded from the service.'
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

// The account line and Publish as the sign-in stands: signed out (offline
// too) the line says so and Publish, which goes through the service, is
// greyed with its reason.
function SetMemberName(name) {
  var text = name === undefined || name === null ? '' : String(name);
  var signedIn = text !== '';
  var m = document.getElementById('member');
  if (m) m.textContent = text;
  var shown = { signedin: signedIn, signedout: !signedIn, signin: !signedIn, signout: signedIn };
  Object.keys(shown).forEach(function (id) {
    var e = document.getElementById(id);
    if (e) e.hidden = !shown[id];
  });
  var publish = document.getElementById('publish');
  if (publish) {
    publish.disabled = !signedIn;
    publish.title = signedIn ? '' : 'Publishing goes through the service: sign in first.';
  }
}

function LogoutDone() {
  SetMemberName('');
  panelStatus('Signed out.');
}

function panelShowAccount() {
  var api = window.jsinterop;
  SetMemberName(api.IsSignedIn() ? api.AccountName() : '');
  if (api.IsSignedIn()) return;
  api.GetInternetStatus().then(function (online) {
    var publish = document.getElementById('publish');
    if (!online && publish && publish.disabled)
      publish.title = 'Offline: publishing needs the service, which cannot be reached.';
  });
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
  panelListAssets();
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

// My corner: the member's assets, each with its state and Open; listed again
// while one is still being computed.
var panelStates = { running: 'being computed', done: 'ready', failed: 'failed' };

function panelListAssets() {
  var list = document.getElementById('assets');
  var api = window.jsinterop;
  if (!list || !api.IsSignedIn()) return;
  var url = api.HostAPI() + '/Pindle/v1/GetMyAssets?afc=' + encodeURIComponent(api.AFC()) +
            '&session=' + encodeURIComponent(api.SessionID());
  fetch(url).then(function (reply) { return reply.ok ? reply.json() : { ASSETS: [] }; }).then(function (answer) {
    var assets = answer && Array.isArray(answer.ASSETS) ? answer.ASSETS : [];
    list.textContent = '';
    var running = false;
    assets.forEach(function (asset) {
      var id = String(asset.ASSET_ID);
      var state = String(asset.STATUS || 'done');
      running = running || state === 'running';
      var item = document.createElement('li');
      item.id = 'asset-' + id;
      item.dataset.state = state;
      var name = document.createElement('span');
      name.className = 'name';
      name.textContent = asset.ASSET_NAME || id;
      var status = document.createElement('span');
      status.className = 'state';
      status.textContent = ' (' + (panelStates[state] || state) + ') ';
      var open = document.createElement('button');
      open.className = 'open';
      open.textContent = 'Open';
      open.addEventListener('click', function (ev) {
        ev.preventDefault();
        var field = document.getElementById('asset');
        if (field) field.value = id;
        if (item.dataset.state === 'running') HandleMessage('msgAssetRunning');
        else api.DownloadMyFile(id);
      });
      item.appendChild(name);
      item.appendChild(status);
      item.appendChild(open);
      list.appendChild(item);
    });
    var empty = document.getElementById('noassets');
    if (empty) empty.hidden = assets.length > 0;
    if (running) setTimeout(panelListAssets, 5000);
  }).catch(function () {
    panelStatus('Your assets could not be listed: the service does not answer.');
  });
}

if (window.jsinteropReady) panelWire();
else window.addEventListener('jsinteropReady', panelWire);
