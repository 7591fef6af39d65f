# fish completion for padwright-cli

complete -c padwright-cli -s h -l help -d 'Show the help and exit'
complete -c padwright-cli -l version -d 'Show the version and the support files'\'' folder, and exit'
complete -c padwright-cli -l sep -x -d 'Put TEXT after every field'
complete -c padwright-cli -l whole-file -d 'Measure the widths over the whole file'
complete -c padwright-cli -l per-block -d 'Measure the widths of each 64 KiB block alone'
complete -c padwright-cli -s o -l output -x -a '(__fish_complete_directories)' -d 'Write every output into DIR'
complete -c padwright-cli -l ext -x -a 'csv txt' -d 'Extension of the files taken from folders (csv, .csv or CSV)'
complete -c padwright-cli -s j -l jobs -x -a '1 2 4 8' -d 'Convert up to N files at once'
complete -c padwright-cli -l threads -x -a '1 2 4 8' -d 'Lay each file out on N threads'
complete -c padwright-cli -s q -l quiet -d 'No progress or summary line on standard error'
complete -c padwright-cli -l csv -d 'Read as standard CSV'
complete -c padwright-cli -s d -l delimiter -x -a 'comma semicolon tab pipe colon space' -d 'Input field delimiter'
complete -c padwright-cli -l header -d 'The first record holds the column names'
complete -c padwright-cli -l skip-lines -x -d 'Skip the file\'s first N lines'
complete -c padwright-cli -l comment -x -d 'Skip every line that starts with CHAR'
complete -c padwright-cli -l trailing-delimiter -d 'Every record ends with one delimiter too many'
complete -c padwright-cli -l auto -d 'Find each input\'s delimiter, quotes and header'
complete -c padwright-cli -l detect -d 'Convert nothing: print the options each file should be read with'
complete -c padwright-cli -l widths -x -d 'Given widths, e.g. 10,30,12'
complete -c padwright-cli -l overflow -x -a 'error truncate' -d 'What a field longer than its width does'
complete -c padwright-cli -l right -x -d 'Columns to right-align, e.g. 3,4'
complete -c padwright-cli -l layout -r -F -d 'Place the fields by a layout file'
complete -c padwright-cli -l extra-fields -x -a 'error ignore' -d 'With --layout, what a record with more fields does'
complete -c padwright-cli -l save-layout -r -F -d 'Write the layout the conversion used to FILE'
complete -c padwright-cli -l infer-types -d 'With --save-layout, type each column as its values suggest'
complete -c padwright-cli -l width-unit -x -a 'bytes chars display' -d 'Unit of the widths'
complete -c padwright-cli -l eol -x -a 'crlf lf none' -d 'Line ending of the output'

# Common encoding names (iconv knows many more, in any letter case), in lower case once the name
# typed has a lower-case letter: fish would otherwise replace a whole --encoding=name with the name.
function __padwright_cli_encodings
    set -l names UTF-8 ISO-8859-1 ISO-8859-15 CP1252 CP437 CP850 ASCII IBM037 IBM500 UTF-16
    if string match -qr '[a-z]' -- (commandline -ct | string replace -r '^--[a-z-]+=' '')
        string lower -- $names
    else
        string join \n -- $names
    end
end

complete -c padwright-cli -l encoding -x -a '(__padwright_cli_encodings)' -d 'The output'\''s encoding (with --to-csv, the records'\'')'
complete -c padwright-cli -l input-encoding -x -a '(__padwright_cli_encodings)' -d 'The input'\''s encoding'
complete -c padwright-cli -l unmappable -x -a 'error replace transliterate' -d 'What a character the output'\''s encoding cannot hold does'
complete -c padwright-cli -l verify -d 'Read each output back by its layout before it replaces anything'
complete -c padwright-cli -l to-csv -d 'Read fixed-width records by --layout and write them as CSV'
complete -c padwright-cli -l short-records -x -a 'error pad' -d 'With --to-csv, what a record shorter than the layout does'
