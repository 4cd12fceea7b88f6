// Page functions the client calls, and the controls of the local pages.
// The client's bridge is window.jsinterop, defined once "jsinteropReady" fired.
'use strict';

var panelMessages = {
  msgNotFreeAsset: 'This asset is not free: it can be bought on the community site.',
  msgAssetRunning: 'This capture is still being computed by the service: open it once it is ready.',
  msgAssetFailed: 'The service could not compute this capture: there is nothing to open.',
  msgAssetCancelled: 'The service was stopped before it finished computing this capture: there is nothing to ' +
                     'open. Submit its photos again to compute it.',
  msgNoCaptureFile: 'This asset holds no capture file that could be opened.',
  msgDownloadFailed: 'The capture could not be downloaded from the service.',
  msgAssetUnanswered: 'The service did not give this asset: try again in a moment.',
  msgAssetSignIn: 'The service gives your assets once you are signed in: sign in, then open the asset again.',
  msgAssetRefused: 'This asset belongs to another account: the service does not give it to this one.',
  msgAssetUnknown: 'The service has no asset of this id.',
  msgAssetSaved: 'The capture was saved.',
  msgNoAssetChosen: 'Choose one of your assets in the list first.',
  msgServiceOffline: 'Offline: opening your assets needs the service, which cannot be reached.',
  msgSignInOffline: 'Offline: signing in needs the service, which cannot be reached.',
  msgServiceUnreachable: 'The service cannot be reached: signing in, publishing and your assets need it. ' +
                         'Check the connection; this page offers them again once the service answers.',
  msgSignOutNotReached: 'Signed out on this computer. The service could not be reached to end the session there: ' +
                        'it is ended there as soon as the service is reached again.',
  msgSignInEnded: 'Your sign-in has ended at the service (signed out elsewhere, or unused too long): sign in again.'
};

// What is offered only while the service can be reached, and why not.
var panelOfflineReasons = {
  publish: 'Offline: publishing needs the service, which cannot be reached.',
  update: 'Offline: updating your assets needs the service, which cannot be reached.',
  'account-save': 'Offline: saving your account needs the service, which cannot be reached.',
  download: panelMessages.msgServiceOffline,
  saveas: panelMessages.msgServiceOffline,
  'delete': 'Offline: deleting your assets needs the service, which cannot be reached.'
};

// What the signed-out user is told of the controls that need an account.
var panelSignInReasons = {
  publish: 'Publishing goes through the service: sign in first.',
  update: 'Updating an asset goes through the service: sign in first.',
  'account-save': 'Your account is saved on the service: sign in first.'
};

// The states the bridge reports through UpdateUploadDialog, by the
// operation the page started last.
var panelStateTexts = {
  publish: { started: 'Publishing...', done: 'Published.', failed: 'Publishing failed.' },
  update: { started: 'Updating the asset...', done: 'The asset was updated.', failed: 'The asset could not be updated.' },
  account: { started: 'Saving your account...', done: 'Your account was saved.',
             failed: 'Your account could not be saved.' }
};
var panelOperation = 'publish';
// A publish or update was asked for and has not ended: another click meanwhile
// starts nothing (the client takes it only once the first has ended).
var panelPublishing = false;
// The avatar picture chosen for the next account save.
var panelAvatar = '';

// Set once the bridge said that the service cannot be reached.
var panelOffline = false;
// The asset the status line says is still being computed: when its state
// changes, the line says so.
var panelNotice = null;

function panelStatus(text) {
  panelNotice = null;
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
  var texts = panelStateTexts[panelOperation] || panelStateTexts.publish;
  var deletion = { deleteDone: 'Deleted.', deleteFailed: 'The asset could not be deleted.' };
  if (state !== 'started') {
    HideProgressBar();
    panelPublishing = false;
  }
  panelStatus(texts[state] || deletion[state] || String(state));
  if (panelOperation === 'account' && state === 'done') panelAccountSaved();
  // The list without the asset the service deleted.
  if (state === 'deleteDone') {
    panelChoose('', '');
    panelListAssets();
  }
}

// Why the operation the page started last failed, as the client learned it:
// said after the failure itself.
function panelFailedBecause(reason) {
  var s = document.getElementById('status');
  if (s && reason) s.textContent = s.textContent + ' ' + String(reason);
}

// The asset the Open, Save as and Delete buttons act on: a row of the list.
function panelChoose(id, name) {
  var field = document.getElementById('asset');
  if (field && field.value !== id) panelHideDeleteQuestion();
  if (field) field.value = id;
  var shown = document.getElementById('chosen');
  if (shown) shown.textContent = id ? (name || id) + ' (id ' + id + ')'
                                    : 'none (choose one of your assets in the list)';
  var items = document.querySelectorAll('#assets li');
  Array.prototype.forEach.call(items, function (item) {
    var chosen = id !== '' && item.id === 'asset-' + id;
    item.classList.toggle('chosen', chosen);
    var radio = item.querySelector('input.choose');
    if (radio) radio.checked = chosen;
  });
}

function panelChosenName(id) {
  var item = document.getElementById('asset-' + id);
  var name = item ? item.querySelector('.name') : null;
  return name ? name.textContent : id;
}

function panelHideDeleteQuestion() {
  var question = document.getElementById('confirm-delete');
  if (question) question.hidden = true;
}

// Delete asks first, naming the asset; only "Delete it" deletes.
function panelAskDelete() {
  var id = panelField('asset');
  if (!id) {
    panelStatus(panelMessages.msgNoAssetChosen);
    return;
  }
  panelStatus('');
  var question = document.getElementById('confirm-delete');
  var text = document.getElementById('confirm-delete-text');
  if (text) text.textContent = 'Delete ' + panelChosenName(id) + ' (id ' + id + ') from the service? ' +
                               'This cannot be undone.';
  if (question) {
    question.hidden = false;
    question.dataset.asset = id;
  }
}

// A listing's time in the member's own terms; the text as given when it is
// no time.
function panelDate(text) {
  var value = text ? new Date(String(text)) : null;
  if (!value || isNaN(value.getTime())) return text ? String(text) : '';
  var two = function (n) { return (n < 10 ? '0' : '') + n; };
  return value.getFullYear() + '-' + two(value.getMonth() + 1) + '-' + two(value.getDate()) + ' ' +
         two(value.getHours()) + ':' + two(value.getMinutes());
}

// detail: a sentence the client adds (why a download failed), or nothing.
function HandleMessage(id, detail) {
  var text = panelMessages[id] || String(id);
  panelStatus(detail ? text + ' ' + String(detail) : text);
  if (id === 'msgAssetRunning') panelNotice = panelField('asset');
}

// The account line and Publish as the sign-in stands: signed out (offline
// too) the line says so and Publish, which goes through the service, is
// greyed with its reason.
function SetMemberName(name) {
  var text = name === undefined || name === null ? '' : String(name);
  var signedIn = text !== '';
  var m = document.getElementById('member');
  if (m) m.textContent = text;
  var premium = signedIn && window.jsinterop ? window.jsinterop.IsPremiumUser() === true : false;
  var shown = { signedin: signedIn, signedout: !signedIn, signin: !signedIn, signout: signedIn,
                premium: premium, gopremium: signedIn && !premium };
  Object.keys(shown).forEach(function (id) {
    var e = document.getElementById(id);
    if (e) e.hidden = !shown[id];
  });
  panelGreyControls(signedIn);
}

// Greys what cannot be used now, each with its reason as its tooltip:
// offline, Sign in, Publish, Update, the asset buttons and the account
// save; signed out, Publish, Update and the account save. The client says
// a sign-out (LogoutDone) before the bridge's getters have it: the caller
// that knows passes the sign-in, else the getter is read.
function panelGreyControls(knownSignedIn) {
  var signedIn = knownSignedIn !== undefined ? knownSignedIn
                                             : window.jsinterop ? window.jsinterop.IsSignedIn() : false;
  var signin = document.getElementById('signin');
  if (signin) {
    signin.classList.toggle('unavailable', panelOffline);
    signin.setAttribute('aria-disabled', panelOffline ? 'true' : 'false');
    signin.title = panelOffline ? panelMessages.msgSignInOffline : '';
  }
  Object.keys(panelOfflineReasons).forEach(function (id) {
    var e = document.getElementById(id);
    if (!e) return;
    var signInFirst = panelSignInReasons[id] !== undefined && !signedIn;
    e.disabled = panelOffline || signInFirst;
    e.title = panelOffline ? panelOfflineReasons[id] : signInFirst ? panelSignInReasons[id] : '';
  });
}

// Signed out (by the user, or endedAtService when the service ended the
// session): the account line says which, and nothing of the member's assets
// stays listed.
function LogoutDone(endedAtService) {
  SetMemberName('');
  panelClearAssets();
  panelStatus(endedAtService ? panelMessages.msgSignInEnded : 'Signed out.');
}

function panelClearAssets() {
  if (panelListTimer !== null) clearTimeout(panelListTimer);
  panelListTimer = null;
  var list = document.getElementById('assets');
  if (list) list.textContent = '';
  ['noassets', 'listing'].forEach(function (id) {
    var e = document.getElementById(id);
    if (e) e.hidden = true;
  });
}

function panelShowAccount() {
  var api = window.jsinterop;
  SetMemberName(api.IsSignedIn() ? api.AccountName() : '');
  api.IsServiceInReach().then(function (inReach) {
    panelOffline = !inReach;
    panelGreyControls();
    // Said at once, not only in the greyed controls' tooltips.
    var s = document.getElementById('status');
    if (panelOffline && s && s.textContent === '') panelStatus(panelMessages.msgServiceUnreachable);
  });
}

function panelField(id) {
  var e = document.getElementById(id);
  return e ? e.value : '';
}

function panelChecked(id) {
  var e = document.getElementById(id);
  return e ? e.checked : false;
}

var panelAccountFields = ['account-name', 'account-password', 'account-email', 'account-location',
                          'account-description', 'account-twitter', 'account-facebook', 'account-personal',
                          'account-newsletters'];

// A saved account: the form is emptied (the password above all) and the
// avatar is not sent again.
function panelAccountSaved() {
  panelAccountFields.forEach(function (id) {
    var e = document.getElementById(id);
    if (e) e.value = '';
  });
  panelAvatar = '';
  var name = document.getElementById('account-avatar-name');
  if (name) name.textContent = 'unchanged';
}

function panelWire() {
  var api = window.jsinterop;
  var on = function (id, handler) {
    var e = document.getElementById(id);
    if (e) e.addEventListener('click', function (ev) { ev.preventDefault(); handler(); });
  };
  on('signin', function () {
    if (panelOffline) panelStatus(panelMessages.msgSignInOffline);
    else api.openLoginWindow();
  });
  on('signout', function () { api.DoLogout(); });
  on('home', function () { api.NavigateTo(0); });
  on('mycorner', function () { api.NavigateTo(1); });
  on('publish', function () {
    if (panelPublishing) return;
    panelPublishing = true;
    panelOperation = 'publish';
    api.PublishToGalleryButtonClicked();
    var gallery = document.getElementById('gallery');
    api.FennicAPIPublish(panelField('name'), '', panelField('category'), panelField('description'),
                         panelField('tags'), gallery && !gallery.checked ? '0' : '1');
  });
  on('update', function () {
    if (panelPublishing) return;
    panelPublishing = true;
    panelOperation = 'update';
    api.FennicAPIUpdateExisting(panelField('name'), '', panelField('category'), panelField('description'),
                                panelField('tags'), panelChecked('gallery') ? '1' : '0',
                                panelChecked('update-model') ? '1' : '0', '', panelField('update-asset'));
  });
  // A held Enter would press Publish or Update again with each repeat of
  // the key, each press publishing again once the last has ended: only the
  // first press counts.
  ['publish', 'update'].forEach(function (id) {
    var e = document.getElementById(id);
    if (e)
      e.addEventListener('keydown', function (ev) {
        if (ev.repeat && ev.key === 'Enter') ev.preventDefault();
      });
  });
  on('gopremium', function () { api.goPremium(); });
  on('account-avatar', function () {
    api.avatarOpenPictureDialog().then(function (path) {
      if (!path) return;
      panelAvatar = path;
      var name = document.getElementById('account-avatar-name');
      if (name) name.textContent = path.split(/[\\/]/).pop();
    });
  });
  on('account-save', function () {
    panelOperation = 'account';
    var values = panelAccountFields.map(panelField);
    // Argument order: name, password, e-mail, location, description,
    // twitter, facebook, personal site, newsletters, avatar.
    api.DoSaveAccountInformation(values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                                 values[7], values[8], panelAvatar);
  });
  var gallery = document.getElementById('gallery');
  if (gallery)
    gallery.addEventListener('change', function () { api.PublishToGalleryChecked(gallery.checked ? '1' : '0'); });
  // Each acts on the chosen row; without one the page says so.
  var onChosen = function (id, handler) {
    on(id, function () {
      var asset = panelField('asset');
      if (!asset) {
        panelStatus(panelMessages.msgNoAssetChosen);
        return;
      }
      panelHideDeleteQuestion();
      panelStatus('');
      handler(asset);
    });
  };
  onChosen('download', function (asset) { api.DownloadMyFile(asset); });
  onChosen('saveas', function (asset) { api.DownloadMyFile(asset, true); });
  on('delete', panelAskDelete);
  on('delete-yes', function () {
    var question = document.getElementById('confirm-delete');
    var asset = question ? question.dataset.asset : '';
    panelHideDeleteQuestion();
    if (asset) api.DeleteAsset(asset);
  });
  on('delete-no', function () {
    panelHideDeleteQuestion();
    panelStatus('Nothing was deleted.');
  });
  panelShowAccount();
  panelListAssets();
  panelShowShots();
  panelFillPublishForm();
}

// The publish form as it starts: the open capture's name, and the service's
// categories by name (the form sends the chosen one's number), the first
// chosen. What the member typed meanwhile stays.
function panelFillPublishForm() {
  var api = window.jsinterop;
  var category = document.getElementById('category');
  if (category && category.options.length === 0) {
    api.CaptureCategories().then(function (text) {
      var list = [];
      try {
        list = JSON.parse(text);
      } catch (e) {
        list = [];
      }
      if (!Array.isArray(list) || category.options.length !== 0) return;
      list.forEach(function (entry, i) {
        var option = document.createElement('option');
        option.value = String(entry.id);
        option.textContent = String(entry.name);
        option.defaultSelected = i === 0;
        category.appendChild(option);
      });
      category.addEventListener('change', function () { category.dataset.chosen = '1'; });
      panelFillCaptureDetails();
    });
  } else {
    panelFillCaptureDetails();
  }
  panelFillCaptureName();
}

// The publish form's name: the open capture's, unless the member typed one.
function panelFillCaptureName() {
  var name = document.getElementById('name');
  if (!name) return;
  window.jsinterop.CaptureName().then(function (captureName) {
    if (name.value !== name.defaultValue) return;
    name.defaultValue = captureName || '';
    name.value = name.defaultValue;
  });
}

// The category, description and tags the open capture was created with;
// what the member chose or typed meanwhile stays.
function panelFillCaptureDetails() {
  var api = window.jsinterop;
  if (!api || !api.CaptureDetails) return;
  api.CaptureDetails().then(function (text) {
    var details = null;
    try {
      details = JSON.parse(text);
    } catch (e) {
      details = null;
    }
    if (!details || typeof details !== 'object') return;
    var category = document.getElementById('category');
    if (category && details.category && !category.dataset.chosen) {
      Array.prototype.forEach.call(category.options, function (option) {
        if (option.value === String(details.category)) category.value = option.value;
      });
    }
    ['description', 'tags'].forEach(function (id) {
      var e = document.getElementById(id);
      if (!e || !details[id] || e.value !== e.defaultValue) return;
      e.defaultValue = String(details[id]);
      e.value = e.defaultValue;
    });
  });
}

// The home page's pictures of the open capture's first photos.
function panelShowShots() {
  var list = document.getElementById('shots');
  if (!list) return;
  window.jsinterop.GetShotsFilePaths().then(function (paths) {
    list.textContent = '';
    paths.split(';').filter(Boolean).forEach(function (p) {
      var img = document.createElement('img');
      // Each folder name is encoded: '#' or '?' in one would end the path.
      img.src = 'file://' + p.split('/').map(encodeURIComponent).join('/');
      img.width = 96;
      list.appendChild(img);
    });
  });
}

// What the home page's forms hold of the open capture.
var panelCaptureFields = ['name', 'category', 'description', 'tags', 'gallery', 'update-asset', 'update-model'];

// Another project is open in the editor: what the page said and held of
// the former one goes (the status line, the publish and update forms), and
// the home page shows the new one's photos and name.
function panelProjectChanged() {
  panelStatus('');
  // The former capture's name and details are no longer the form's first values.
  ['name', 'description', 'tags'].forEach(function (id) {
    var e = document.getElementById(id);
    if (e) e.defaultValue = '';
  });
  var chosen = document.getElementById('category');
  if (chosen) delete chosen.dataset.chosen;
  panelCaptureFields.forEach(function (id) {
    var e = document.getElementById(id);
    if (!e) return;
    if (e.type === 'checkbox') e.checked = e.defaultChecked;
    else if (e.tagName === 'SELECT') e.selectedIndex = e.options.length > 0 ? 0 : -1;
    else e.value = e.defaultValue;
  });
  panelShowShots();
  panelFillPublishForm();
}

// The open project was saved under another name: the publish form's name
// follows it; the forms keep what the member typed.
function panelProjectRenamed() {
  panelFillCaptureName();
}

// Photos were added to or removed from the open capture: the home page
// shows them as they are now; the forms keep what the member typed.
function panelCaptureChanged() {
  panelShowShots();
}

// My corner: the member's assets, each with its state and Open, listed by
// the bridge; listed again while one is still being computed, and at once
// when the client learns that a job ended. A listing that fails says why.
var panelStates = { running: 'being computed', done: 'ready', failed: 'failed', cancelled: 'stopped before its end' };
var panelListTimer = null;

// Why the client stopped following a job that the service did not end, as
// the page says it.
var panelJobEnds = {
  SESSION_ENDED: 'A capture being computed can no longer be followed: your sign-in has ended at the service. ' +
                 'Sign in again, then submit the capture again with Create Project; its photos are kept.',
  UNKNOWN: 'The service no longer knows a capture it was computing: its computation is lost. ' +
           'Submit the capture again with Create Project; its photos are kept.'
};

function panelJobEnded(why) {
  if (why !== undefined && panelJobEnds[why] !== undefined) panelStatus(panelJobEnds[why]);
  panelListAssets();
}

function panelListAssets() {
  var list = document.getElementById('assets');
  var api = window.jsinterop;
  if (!list || !api.IsSignedIn()) return;
  if (panelListTimer !== null) clearTimeout(panelListTimer);
  panelListTimer = null;
  api.ListMyAssets().then(function (text) {
    // The session ended meanwhile: the sign-out said so and emptied the list.
    if (!api.IsSignedIn()) return;
    var answer = null;
    try {
      answer = JSON.parse(text);
    } catch (e) {
      answer = null;
    }
    if (!answer || typeof answer !== 'object') answer = { ERROR: 'the service\'s answer could not be read.' };
    var listing = document.getElementById('listing');
    var empty = document.getElementById('noassets');
    if (answer.ERROR !== undefined || !Array.isArray(answer.ASSETS)) {
      if (listing) {
        listing.textContent = 'Your assets could not be listed: ' + String(answer.ERROR);
        listing.hidden = false;
      }
      if (empty) empty.hidden = true;
      return;
    }
    if (listing) {
      listing.textContent = '';
      listing.hidden = true;
    }
    var assets = answer.ASSETS;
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
      // Two assets of one name are told apart by their id, date and mark.
      var choose = document.createElement('input');
      choose.type = 'radio';
      choose.name = 'chosen-asset';
      choose.className = 'choose';
      choose.value = id;
      choose.title = 'Choose this asset for Open, Save as and Delete';
      var called = asset.ASSET_NAME || id;
      choose.addEventListener('change', function () { panelChoose(id, called); });
      var details = document.createElement('span');
      details.className = 'details';
      var idText = document.createElement('span');
      idText.className = 'id';
      idText.textContent = 'id ' + id;
      var date = document.createElement('span');
      date.className = 'date';
      date.textContent = panelDate(asset.DATE);
      var published = document.createElement('span');
      published.className = 'published';
      published.textContent = asset.PUBLISHED === true || asset.PUBLISHED === 'true' || asset.PUBLISHED === 1 ||
                              asset.PUBLISHED === '1' ? 'published' : 'not published';
      [idText, date, published].forEach(function (part) {
        if (part.textContent === '') return;
        details.appendChild(document.createTextNode(details.childNodes.length === 0 ? '[' : ', '));
        details.appendChild(part);
      });
      if (details.childNodes.length > 0) details.appendChild(document.createTextNode('] '));
      var open = document.createElement('button');
      open.className = 'open';
      open.textContent = 'Open';
      open.addEventListener('click', function (ev) {
        ev.preventDefault();
        panelChoose(id, called);
        panelStatus('');
        if (item.dataset.state === 'running') HandleMessage('msgAssetRunning');
        else api.DownloadMyFile(id);
      });
      item.appendChild(choose);
      item.appendChild(name);
      item.appendChild(status);
      item.appendChild(details);
      item.appendChild(open);
      list.appendChild(item);
      if (panelNotice === id && state !== 'running') {
        var called = asset.ASSET_NAME || id;
        panelStatus(state === 'failed' ? 'The service could not compute ' + called + ': there is nothing to open.'
                    : state === 'cancelled' ? 'The service was stopped before it finished computing ' + called +
                                              ': submit its photos again to compute it.'
                                            : called + ' is ready: press its Open to open it.');
      }
    });
    if (empty) empty.hidden = assets.length > 0;
    // The chosen asset stays chosen while it is listed.
    var chosenId = panelField('asset');
    if (chosenId && document.getElementById('asset-' + chosenId)) panelChoose(chosenId, panelChosenName(chosenId));
    else if (chosenId) panelChoose('', '');
    if (running) panelListTimer = setTimeout(panelListAssets, 5000);
  });
}

if (window.jsinteropReady) panelWire();
else window.addEventListener('jsinteropReady', panelWire);
