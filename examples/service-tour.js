// The service tour: sign in to the collaboration service as the user whose credentials the
// sign-on layer finds (scripts have no dialog: YMR_SIGNON_LOGIN and YMR_SIGNON_PASSWORD), show
// who the service knows, and sign out again.

print('service:', service.host, service.reachable ? '(answering)' : '(not answering)');
print('ribbon tab:', host.ribbonTabs.join(', '), 'with', host.ribbonCommands('ID_Tab_Collaborate').length,
      'commands');

service.signIn();
var user = service.user;
print('signed in:', service.signedIn);
print('user:', user.firstName, user.lastName, '(login ' + user.loginName + ', user id ' + user.userId + ')');
service.accounts().forEach(function(account) {
    print('account:', account.accountName, '(' + account.accountId + ') at', account.host);
});
print('log in enabled:', host.commandEnabled('ID_Collaborate_LogIn'),
      '- log out enabled:', host.commandEnabled('ID_Collaborate_LogOut'));

service.signOut();
print('signed out:', !service.signedIn);
