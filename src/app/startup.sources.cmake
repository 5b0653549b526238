# Start-up runs the schema check and upgrade chain and then shows the main window.
list(APPEND MODULE_PRIVATE_LINKS vendrel_schema vendrel_shell)
