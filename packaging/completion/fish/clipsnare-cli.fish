# fish completion for clipsnare-cli

set -l commands adapters scan fetch help

complete -c clipsnare-cli -f
complete -c clipsnare-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Print the usage and exit'
complete -c clipsnare-cli -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'Print the version and exit'
complete -c clipsnare-cli -n "not __fish_seen_subcommand_from $commands" -a adapters -d 'List the capture adapters'
complete -c clipsnare-cli -n "not __fish_seen_subcommand_from $commands" -a scan -d 'Print the links found in traffic'
complete -c clipsnare-cli -n "not __fish_seen_subcommand_from $commands" -a fetch -d 'Download a link or save a stream'
complete -c clipsnare-cli -n "not __fish_seen_subcommand_from $commands" -a help -d 'The options of a command'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from help" -a 'adapters scan fetch'

complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -s r -l read -r -F -d 'Read a capture file'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -s i -l interface -x -a '(clipsnare-cli adapters 2>/dev/null | cut -f2)' -d 'Capture live on an adapter'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l keylog -r -F -d "The browser's key log"
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l save-requests -x -a '(__fish_complete_directories)' -d 'Keep the requests found inside TLS'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l json -d 'One JSON object per line'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l time -d 'A time column'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l streams -d 'Print HLS and DASH streams'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l no-streams -d 'Do not print HLS and DASH streams'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l media -d 'Print media files'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l no-media -d 'Do not print media files'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l no-config -d 'Leave the stored switches out'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan fetch" -l deployment -r -F -d 'Host configuration'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan" -l stats -d 'Print the counts at the end'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan fetch" -s q -l quiet -d 'Only errors'

complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -s o -l output -r -F -d 'Write to this file'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -s O -l output-dir -x -a '(__fish_complete_directories)' -d 'Put the file in this folder'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -l replay -r -F -d 'Send this captured request first'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -s H -l header -x -d 'Add a field to every request'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -l ca-file -r -F -d 'Trust this certificate authority'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -l timeout -x -d 'Give up on a silent connection'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -l max-time -x -d 'Give up on a long transfer'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -l stream -d 'The link is an HLS or DASH manifest'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -s v -l verbose -d 'Request and reply heads too'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -l progress -d 'Always draw the progress line'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from fetch" -l no-progress -d 'Never draw it'
complete -c clipsnare-cli -n "__fish_seen_subcommand_from scan fetch adapters" -s h -l help -d 'Print the usage and exit'
