# Where an installed vortiq keeps its parts, relative to the install prefix, after Debian's
# layout for games.
set(vortiq_launcher_dir games)            # the vortiq command
set(vortiq_program_dir lib/games/vortiq)  # the program, which the command starts in a show folder
set(vortiq_show_dir share/games/vortiq)   # the show: scene, textures and music
set(vortiq_tool_dir bin)                  # vortiq-capture and vortiq-preview
