// Defines window.jsinterop over the web channel once the channel is up, then
// fires "jsinteropReady" on window (window.jsinteropReady is true from then
// on). Getters read the channel's property cache and stay synchronous;
// setters write the cache and forward; actions return at once; queries whose
// answer needs the client return promises.
(function () {
  'use strict';
  if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var o = channel.objects.jsinteropFacade;
    if (!o) return;
    // A navigation can hand this document the channel's answer to the
    // previous document's start, taken while that page was shown: wait for
    // the facade to say this page may use the bridge.
    if (o.PageAllowed === true) {
      install(o);
    } else {
      o.stateChanged.connect(function () {
        if (o.PageAllowed === true && !window.jsinteropReady) install(o);
      });
    }
  });

  function install(o) {
    var api = {};
    var text = function (v) { return v === undefined || v === null ? '' : String(v); };
    ['HostName', 'HostAPI', 'UseBetaSite', 'ThumbnailPreviewHeader', 'AFC', 'MachineID', 'SessionID',
     'SecureSessionID', 'AccountName', 'GetAccountEmail', 'IsPremiumUser', 'IsSignedIn',
     'IsConnectedToInternet'].forEach(function (name) {
      api[name] = function () { return o[name]; };
    });
    [['SetSessionID', 'SessionID'], ['SetSecureSessionID', 'SecureSessionID'], ['SetAccountName', 'AccountName'],
     ['SetAccountEmail', 'GetAccountEmail']].forEach(function (pair) {
      api[pair[0]] = function (v) { o[pair[1]] = text(v); };
    });
    ['goPremium', 'openLoginWindow', 'test', 'DoLogout', 'PublishToGalleryButtonClicked'].forEach(function (name) {
      api[name] = function () { o[name](); };
    });
    api.NavigateTo = function (page) { o.NavigateTo(Number(page) | 0); };
    api.DeleteAsset = function (id) { o.DeleteAsset(text(id)); };
    api.PublishToGalleryChecked = function (checked) { o.PublishToGalleryChecked(text(checked)); };
    api.DownloadMyFile = function (id, saveAs) {
      o.DownloadMyFile(text(id), arguments.length >= 2 ? Boolean(saveAs) : false);
    };
    api.FennicAPIPublish = function (name, imageFiles, category, description, tags, showInGallery) {
      o.FennicAPIPublish(text(name), text(imageFiles), text(category), text(description), text(tags),
                         arguments.length >= 6 ? text(showInGallery) : '1');
      return '';
    };
    api.FennicAPIUpdateExisting = function () {
      var a = Array.prototype.slice.call(arguments, 0, 9).map(text);
      while (a.length < 9) a.push('');
      o.FennicAPIUpdateExisting.apply(o, a);
      return '';
    };
    api.DoSaveAccountInformation = function () {
      var a = Array.prototype.slice.call(arguments, 0, 10).map(text);
      while (a.length < 10) a.push('');
      o.DoSaveAccountInformation.apply(o, a);
    };
    ['DoQueryMemberInfo', 'GetInternetStatus', 'avatarOpenPictureDialog', 'GetShotsFilePaths', 'IsServiceInReach',
     'ListMyAssets', 'CaptureName', 'CaptureCategories', 'CaptureDetails'].forEach(function (name) {
      api[name] = function () { return new Promise(function (resolve) { o[name](resolve); }); };
    });
    Object.freeze(api);
    Object.defineProperty(window, 'jsinterop', { value: api, writable: false, configurable: false });
    window.jsinteropReady = true;
    window.dispatchEvent(new Event('jsinteropReady'));
  }
})();
